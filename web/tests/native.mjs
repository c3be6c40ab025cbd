// The native program run as a player runs it: in a directory holding the
// given files, with nothing on its standard input.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const nativePath = process.env.VORTRANE_NATIVE;
if (!nativePath) throw new Error('set VORTRANE_NATIVE to the native vortrane');
if (!existsSync(nativePath)) {
  throw new Error(`${nativePath} is not there: cmake --build build-web builds it`);
}

export function regularFilesIn(dir) {
  const files = {};
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isFile()) files[name] = new Uint8Array(readFileSync(path));
  }
  return files;
}

export function scratchDir() {
  return mkdtempSync(join(tmpdir(), 'vortrane-web-'));
}

// { exitCode, stdout, stderr, files }, as run() gives them.
export function runNative(args, files) {
  const dir = scratchDir();
  try {
    for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
    const child = spawnSync(nativePath, args, { cwd: dir, input: '', maxBuffer: 1 << 28 });
    if (child.error) throw child.error;
    return {
      exitCode: child.status,
      stdout: child.stdout.toString('utf8'),
      stderr: child.stderr.toString('utf8'),
      files: regularFilesIn(dir),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Joins the emscripten runtime, the module's bytes and module.js into the
// forms of the module: vortrane.mjs, an ES module for node and for pages
// served over HTTP; vortrane.js, a classic script that defines
// createVortrane; and vortrane-worker.js, a classic script that holds the
// source of the page's worker (the module, zip.js and worker.js) as a
// string, from which the page starts the worker through a blob: URL, as a
// page opened from file:// may load no worker script from the disk.
//
// usage: node bundle.mjs RUNTIME.js MODULE.wasm module.js zip.js worker.js OUT_DIR
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';

const [runtimePath, wasmPath, wrapperPath, zipPath, workerPath, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node bundle.mjs RUNTIME.js MODULE.wasm module.js zip.js worker.js OUT_DIR');
  process.exit(2);
}

const body = [
  readFileSync(runtimePath, 'utf8'),
  `const vortraneWasm = "${readFileSync(wasmPath).toString('base64')}";`,
  readFileSync(wrapperPath, 'utf8'),
].join('\n');

// Written beside its place and renamed, so that a failed build never
// leaves half a module.
function writeWhole(name, text) {
  const path = join(outDir, name);
  writeFileSync(`${path}.part`, text);
  renameSync(`${path}.part`, path);
}

writeWhole('vortrane.mjs', `${body}\nexport default createVortrane;\n`);
writeWhole(
  'vortrane.js',
  `(function () {\n${body}\nglobalThis.createVortrane = createVortrane;\n})();\n`,
);
const workerSource = [body, readFileSync(zipPath, 'utf8'), readFileSync(workerPath, 'utf8')].join('\n');
writeWhole('vortrane-worker.js', `globalThis.vortraneWorkerSource = ${JSON.stringify(workerSource)};\n`);

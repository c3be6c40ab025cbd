// The ZIP writer of the page (zip.js): an archive that python's zipfile,
// a reader that checks every CRC, unpacks into the very files given.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import '../zip.js';

const { zip } = globalThis.vortranePage;

test('crc32 gives the check value of CRC-32', () => {
  assert.equal(zip.crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.equal(zip.crc32(new Uint8Array(0)), 0);
});

test('an archive unpacks into the files given, byte for byte', () => {
  const everyByte = Uint8Array.from({ length: 256 }, (_, byte) => byte);
  const entries = [
    { name: 'army3-1.txt', bytes: new TextEncoder().encode('[MERCANARIES]\r\nName\tLegion\r\n') },
    { name: 'army3-2.txt', bytes: everyByte },
    { name: 'army3-3.txt', bytes: new Uint8Array(0) },
    { name: 'army\u00E4-origin.txt', bytes: new Uint8Array(70000).fill(0x41) },
  ];
  const dir = mkdtempSync(join(tmpdir(), 'vortrane-zip-'));
  try {
    writeFileSync(join(dir, 'armies.zip'), zip.zipStored(entries, new Date(2026, 11, 25, 9, 30, 12)));
    const unpack = [
      'import json, sys, zipfile',
      'archive = zipfile.ZipFile("armies.zip")',
      'assert archive.testzip() is None',
      'print(json.dumps([[i.filename, i.date_time, list(archive.read(i))] for i in archive.infolist()]))',
    ].join('\n');
    const run = spawnSync('python3', ['-c', unpack], { cwd: dir, maxBuffer: 1 << 24 });
    assert.equal(run.status, 0, run.stderr.toString());
    const unpacked = JSON.parse(run.stdout.toString());
    assert.deepEqual(
      unpacked.map(([name, , bytes]) => [name, bytes]),
      entries.map(({ name, bytes }) => [name, Array.from(bytes)]),
    );
    assert.deepEqual(unpacked[0][1], [2026, 12, 25, 9, 30, 12]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

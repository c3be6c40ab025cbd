// The module beside the native tool: for the same words and files, run()
// must give the same exit code, the same two outputs and the same files as
// the program run in a directory holding those files.
//
// VORTRANE_MODULE names vortrane.mjs, VORTRANE_NATIVE the native program.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test, before } from 'node:test';
import { pathToFileURL } from 'node:url';
import vm from 'node:vm';

import { runNative } from './native.mjs';
import { armyData, arrangedSave, dosArmies, head } from './savefiles.mjs';

const modulePath = process.env.VORTRANE_MODULE;
if (!modulePath) throw new Error('set VORTRANE_MODULE to vortrane.mjs');

function sortedFiles(files) {
  return Object.fromEntries(
    Object.keys(files)
      .sort()
      .map((name) => [name, Buffer.from(files[name]).toString('hex')]),
  );
}

function assertSameRun(actual, expected) {
  assert.equal(actual.stdout, expected.stdout, 'standard output');
  assert.equal(actual.stderr, expected.stderr, 'standard error');
  assert.equal(actual.exitCode, expected.exitCode, 'exit code');
  assert.deepEqual(Object.keys(actual.files).sort(), Object.keys(expected.files).sort(), 'file names');
  assert.deepEqual(sortedFiles(actual.files), sortedFiles(expected.files), 'file contents');
}

const sampleSave = new Uint8Array(readFileSync(new URL('../../sample/savegame.3', import.meta.url)));
const fourArmies = arrangedSave(head('The Ford at Harrowmere', 1500), dosArmies(), 'TAIL');

// Each case: the words of the command line and the files of the directory.
const cases = [
  { name: 'the dialogue with no answer', args: [], files: { 'savegame.3': sampleSave } },
  { name: 'the dialogue in an empty directory', args: [], files: {} },
  { name: 'the dialogue over four armies', args: [], files: { 'savegame.3': fourArmies } },
];

let tool;
before(async () => {
  const { default: createVortrane } = await import(pathToFileURL(modulePath));
  tool = await createVortrane();
});

describe('run() gives what the native tool gives', () => {
  for (const testCase of cases) {
    test(testCase.name, async () => {
      const expected = runNative(testCase.args, testCase.files);
      assertSameRun(await tool.run(testCase.args, testCase.files), expected);
    });
  }
});

describe('each run starts from the program state at start', () => {
  test('a run after others gives what it gives alone', async () => {
    const files = { 'savegame.3': fourArmies };
    for (const earlier of cases) await tool.run(earlier.args, earlier.files);
    assertSameRun(await tool.run([], files), runNative([], files));
  });

  test('the files handed in are not changed by the run', async () => {
    const save = fourArmies.slice();
    await tool.run([], { 'savegame.3': save });
    assert.deepEqual(save, fourArmies);
  });
});

describe('run() refuses files it cannot put into its directory as they are', () => {
  const refused = [
    ...['', '.', '..', '../savegame.3', 'sub/savegame.3', 'nul\0.txt'].map((name) => [name, sampleSave]),
    ['savegame.3', 'text rather than bytes'],
    ['savegame.3', Array.from(sampleSave)],
  ];
  for (const [name, content] of refused) {
    test(`${JSON.stringify(name)} holding ${content.constructor.name}`, async () => {
      await assert.rejects(tool.run([], { [name]: content }), TypeError);
    });
  }
});

describe("the module's glyphs are the console's", () => {
  test('each byte of a mission name is shown as its glyph', async () => {
    const files = {};
    for (let first = 0x80; first < 0x100; first += 32) {
      const mission = String.fromCharCode(...Array.from({ length: 32 }, (_, i) => first + i));
      files[`savegame.${first}`] = arrangedSave(head(mission, 0), [armyData('')], '');
    }
    const shown = runNative([], files).stdout;
    for (let first = 0x80; first < 0x100; first += 32) {
      assert.ok(shown.includes(tool.glyphs.slice(first, first + 32).join('')), `bytes from ${first}`);
    }
  });

  test('no two bytes but the zero byte and the blank look alike', () => {
    const others = tool.glyphs.slice(1);
    assert.equal(new Set(others).size, others.length);
    assert.equal(tool.glyphs[0x00], tool.glyphs[0x20]);
  });
});

describe('the classic script gives the same module', () => {
  test('vortrane.js defines createVortrane with the same run()', async () => {
    const script = readFileSync(modulePath.replace(/\.mjs$/, '.js'), 'utf8');
    const context = vm.createContext({ atob, TextDecoder, WebAssembly, console });
    vm.runInContext(script, context);
    const classic = await context.createVortrane();
    const files = { 'savegame.3': sampleSave };
    assertSameRun(await classic.run([], files), runNative([], files));
  });
});


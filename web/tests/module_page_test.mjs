// What the page asks of the module beyond run(args, files): a run that
// leaves out of its result the files it is told to omit, such as the
// savefile the page holds already, and gives every other file as before.
//
// VORTRANE_MODULE names vortrane.mjs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const modulePath = process.env.VORTRANE_MODULE;
if (!modulePath) throw new Error('set VORTRANE_MODULE to vortrane.mjs');
const { default: createVortrane } = await import(modulePath);
const sampleSave = new Uint8Array(readFileSync(new URL('../../sample/savegame.3', import.meta.url)));

test('a run omits the files named, and only those', async () => {
  const tool = await createVortrane();
  const files = { 'savegame.3': sampleSave };
  const whole = await tool.run(['extract', '3'], files);
  const cases = [
    { omit: ['savegame.3'], left: ['savegame.3'] },
    { omit: ['savegame.3', 'army3-2.txt', 'no such file'], left: ['savegame.3', 'army3-2.txt'] },
    { omit: [], left: [] },
  ];
  for (const { omit, left } of cases) {
    const run = await tool.run(['extract', '3'], files, { omit });
    const expected = Object.fromEntries(Object.entries(whole.files).filter(([name]) => !left.includes(name)));
    assert.deepEqual(run.files, expected, omit.join());
    assert.equal(run.stdout, whole.stdout);
  }
});

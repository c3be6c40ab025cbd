// The Changes view's cut of the program's diff (changes.js): each army
// file gets its own part, headers, hunks, diff's "\ No newline" and the
// note on line ends included, and nothing of the lines after the diffs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import '../dom.js';
import '../changes.js';

const { changes } = globalThis.vortranePage;

test('cuts the diff into the part of each army file', () => {
  const first = ['--- savegame.3 army 1', '+++ army3-1.txt', '@@ -4,3 +4,4 @@', ' Unit=Pikemen\t12\t80', '+x', '\\ No newline at end of file'];
  const third = [
    '--- savegame.3 army 3',
    '+++ army3-3.txt',
    '@@ -1,2 +1,2 @@',
    '-[MERCANARIES]',
    '-Name=Rijksguard',
    '+[MERCANARIES]',
    '+Name=Rijksguard',
    '(lines 1 to 2 of savegame.3 army 3 end with CR LF, of army3-3.txt with LF)',
  ];
  // A removed line that reads as a header on its own stays in its hunk.
  const fourth = ['--- savegame.3 army 4', '+++ army3-4.txt', '@@ -1,2 +1,1 @@', ' [MERCA]', '--- a note'];
  const output = [...first, ...third, ...fourth, 'army3-5.txt differs from its army, but a build does not use it.', ''].join('\n');
  const parts = changes.sections(output);
  assert.deepEqual([...parts.keys()], ['army3-1.txt', 'army3-3.txt', 'army3-4.txt']);
  assert.deepEqual(parts.get('army3-1.txt'), first);
  assert.deepEqual(parts.get('army3-3.txt'), third);
  assert.deepEqual(parts.get('army3-4.txt'), fourth);
  assert.equal(changes.sections('').size, 0);
});

// The Changes view's cut of the program's diff (changes.js): each army
// file gets its own part, headers, hunks, diff's "\ No newline" and the
// note on line ends included, and nothing of the lines after the diffs;
// a line the army cannot hold is shown as its editor holds it, marked.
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

test('marks the added lines that hold a character the army cannot hold, by their number in the army file', () => {
  const part = ['--- savegame.3 army 2', '+++ army3-2.txt', '@@ -1,3 +1,4 @@', ' [MERCANARIES]', '-Name=A', '+Name=A?', ' Leader=B', '+Gold=?', '\\ No newline at end of file', '@@ -9,2 +10,2 @@', '-Unit=C', '+Unit=C?', '(lines 1 to 2 of savegame.3 army 2 end with CR LF, of army3-2.txt with LF)'];
  const unwritable = new Map([[2, 'Name=A\u20AC'], [10, 'Unit=C\u20AC'], [3, 'Leader=B\u20AC']]);
  const shown = changes.shownLines(part, unwritable).map(({ text, kind, why }) => [kind, text, why !== undefined]);
  assert.deepEqual(shown, [
    ['header', '--- savegame.3 army 2', false],
    ['header', '+++ army3-2.txt', false],
    ['hunk', '@@ -1,3 +1,4 @@', false],
    ['', ' [MERCANARIES]', false],
    ['removed', '-Name=A', false],
    ['added unwritable', '+Name=A\u20AC', true],
    // A line left as it was is no added line, whatever its number.
    ['', ' Leader=B', false],
    ['added', '+Gold=?', false],
    ['', '\\ No newline at end of file', false],
    ['hunk', '@@ -9,2 +10,2 @@', false],
    ['removed', '-Unit=C', false],
    ['added unwritable', '+Unit=C\u20AC', true],
    ['', '(lines 1 to 2 of savegame.3 army 2 end with CR LF, of army3-2.txt with LF)', false],
  ]);
});

// The record of the edits kept in the tab (state.js): what is kept comes
// back as it was, the save only where it fits, and a full storage loses
// the save before the edits.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import '../state.js';

const { state } = globalThis.vortranePage;

// Session storage as the browser gives it, refusing more than `quota`
// characters as a full storage does.
function storage(quota = Infinity) {
  const items = new Map();
  return {
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem(key, value) {
      if (value.length > quota) throw new Error('QuotaExceededError');
      items.set(key, value);
    },
    removeItem: (key) => items.delete(key),
  };
}

const identity = { name: 'savegame.3', size: 670, checksum: 0x1234abcd };
const everyByte = Uint8Array.from({ length: 256 }, (_, byte) => byte);
const edits = { 2: { text: 'A\u21B5\n\u2205\u00E4\t', base: everyByte } };

test('keeps the save, its notes, its edits and the texts last built, and gives them back', () => {
  const kept = storage();
  const built = new Map([[1, 'Name=Built\n'], [2, '']]);
  state.keep(kept, { identity, number: '3', save: everyByte, note: new Uint8Array([1, 2]), builtNote: new Uint8Array([3]), edits, built });
  const back = state.recall(kept);
  assert.deepEqual(back.identity, identity);
  assert.equal(back.number, '3');
  assert.deepEqual(back.save, everyByte);
  assert.deepEqual(back.note, new Uint8Array([1, 2]));
  assert.deepEqual(back.builtNote, new Uint8Array([3]));
  assert.deepEqual([...back.edits], [[2, { text: edits[2].text, base: everyByte }]]);
  assert.deepEqual(back.built, built);
  state.forget(kept);
  assert.equal(state.recall(kept), null);
});

test('keeps the edits without the save where the save does not fit', () => {
  const cases = [
    { what: 'a save too large to keep', save: new Uint8Array(state.kMaxKeptSave + 1), quota: Infinity, edits: 1 },
    { what: 'a storage too full for the save', save: new Uint8Array(100000), quota: 10000, edits: 1 },
    { what: 'a storage too full for anything', save: everyByte, quota: 10, edits: null },
  ];
  for (const { what, save, quota, edits: count } of cases) {
    const kept = storage(quota);
    state.keep(kept, { identity, number: '3', save, note: null, edits });
    const back = state.recall(kept);
    if (count === null) {
      assert.equal(back, null, what);
      continue;
    }
    assert.equal(back.save, null, what);
    assert.equal(back.edits.size, count, what);
  }
});

test('tells the same save by its name, size and checksum', () => {
  assert.ok(state.sameSave(identity, { ...identity }));
  for (const key of ['name', 'size', 'checksum']) {
    assert.ok(!state.sameSave(identity, { ...identity, [key]: key === 'name' ? 'savegame.4' : 1 }), key);
  }
  assert.ok(!state.sameSave(identity, null));
});

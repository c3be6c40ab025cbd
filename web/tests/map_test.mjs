// The parts of the map (map.js) from the JSON of `show`: in file order,
// the tail where `show` says it starts, the armies from the fifth on named
// as built in place there, and nothing between the records drawn twice or left out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import '../dom.js';
import '../map.js';

const { map } = globalThis.vortranePage;

const tag = (offset, present, army, reason = null) => ({ offset, digit: 49, length: present, present, army, reason });

test('cuts the save into its parts, each army numbered, the fifth in the tail built in place', () => {
  const shown = {
    size: 400,
    tags: [tag(100, 20, 1), tag(128, 20, 2), tag(156, 20, 3), tag(190, 4, null, 'no [MERCA'), tag(200, 30, 4), tag(260, 20, 5)],
    head: { length: 100 },
    tail: { start: 238 },
  };
  const parts = map.mapAreas(shown).map(({ kind, army, start, end }) => [kind, army, start, end]);
  assert.deepEqual(parts, [
    ['head', undefined, 0, 100],
    ['army', 1, 100, 128],
    ['army', 2, 128, 156],
    ['army', 3, 156, 184],
    ['pad', undefined, 184, 200],
    ['army', 4, 200, 238],
    ['tail', undefined, 238, 260],
    ['army', 5, 260, 288],
    ['tail', undefined, 288, 400],
  ]);
  assert.match(map.mapAreas(shown)[7].label, /^army 5, in the tail, built in place: offset 260 /);
});

test('names a save without armies as having none, and counts one byte in the singular', () => {
  const none = map.mapAreas({ size: 40, tags: [tag(3, 1, null, 'too short')], head: null, tail: null });
  assert.deepEqual(none.map((area) => area.label), ['no army record: offset 0 (0x0) to 40, 40 bytes']);
  const pad = map.mapAreas({ size: 140, tags: [tag(100, 19, 1), tag(128, 4, 2)], head: { length: 100 }, tail: { start: 140 } });
  assert.ok(pad.some((area) => area.label === 'between the records: offset 127 (0x7F) to 128, 1 byte'), pad.map((area) => area.label).join('; '));
});

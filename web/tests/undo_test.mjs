// The undo history of an army's editor (undo.js): a step is what a player
// calls one, undo takes back one step at a time and never goes past where
// the history began, and a step that changed what the text stands for
// gives that back too.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import '../undo.js';

const { undo } = globalThis.vortranePage;
const pause = undo.kTypingPause;

// Plays `edits` on a history that begins with `start`: [text, kind, caret,
// time] records an edit; ['moved', start, end] is the caret set there. An
// edit's caret is where it left the caret, the end of the change by default.
function played(start, edits) {
  const history = undo.makeHistory(start);
  for (const [first, ...rest] of edits) {
    if (first === 'moved') history.moved(...rest);
    else {
      const [kind, caret, time = 0] = rest;
      history.record(first, { kind, caret, time });
    }
  }
  return history;
}

// The texts that pressing undo again and again gives, until it gives null.
function undone(history) {
  const texts = [];
  for (let step = history.undo(); step !== null; step = history.undo()) texts.push(history.text);
  return texts;
}

describe('the steps of an army', () => {
  const cases = [
    { what: 'characters typed on', start: '', edits: [['a', 'typing', 1, 0], ['ab', 'typing', 2, 100], ['abc', 'typing', 3, 900]], undone: [''] },
    {
      what: 'a pause of more than a second',
      start: '',
      edits: [['a', 'typing', 1, 0], ['ab', 'typing', 2, 100], ['abc', 'typing', 3, 100 + pause + 1]],
      undone: ['ab', ''],
    },
    { what: 'a move of the caret', start: '', edits: [['ab', 'typing', 2], ['moved', 0, 0], ['xab', 'typing', 1]], undone: ['ab', ''] },
    { what: 'a move of the caret to where it was', start: '', edits: [['ab', 'typing', 2], ['moved', 2, 2], ['abc', 'typing', 3]], undone: [''] },
    { what: 'a selection made', start: 'ab', edits: [['abc', 'typing', 3], ['moved', 0, 3], ['x', 'typing', 1], ['xy', 'typing', 2]], undone: ['abc', 'ab'] },
    {
      what: 'a line break between typing',
      start: '',
      edits: [['ab', 'typing', 2], ['ab\n', 'lineBreak', 3], ['ab\nc', 'typing', 4]],
      undone: ['ab\n', 'ab', ''],
    },
    { what: 'a run of Backspace', start: 'abcd', edits: [['abc', 'deleteBackward', 3], ['ab', 'deleteBackward', 2], ['a', 'deleteBackward', 1]], undone: ['abcd'] },
    // The same letter twice: the caret says which of them went.
    { what: 'a run of Backspace through a doubled letter', start: 'xaab', edits: [['xab', 'deleteBackward', 1], ['ab', 'deleteBackward', 0]], undone: ['xaab'] },
    { what: 'a run of Delete', start: 'abcd', edits: [['bcd', 'deleteForward', 0], ['cd', 'deleteForward', 0]], undone: ['abcd'] },
    { what: 'Backspace after typing, Delete after Backspace', start: 'ab', edits: [['abX', 'typing', 3], ['ab', 'deleteBackward', 2], ['a', 'deleteForward', 1]], undone: ['ab', 'abX', 'ab'] },
    { what: 'two pastes', start: '', edits: [['xx', 'paste', 2], ['xxyy', 'paste', 4]], undone: ['xx', ''] },
    { what: 'an edit of another kind', start: 'ab', edits: [['abc', 'typing', 3], ['ab', 'other', 2], ['a', 'other', 1]], undone: ['ab', 'abc', 'ab'] },
    // A text dragged within the army: taken out, then dropped further on.
    { what: 'a drag and its drop', start: 'abcdef', edits: [['adef', 'drag', 1], ['adebcf', 'drop', 5]], undone: ['abcdef'] },
  ];
  test('are what the player calls one, and undo goes back no further than the start', () => {
    for (const { what, start, edits, undone: texts } of cases) {
      const history = played(start, edits);
      assert.deepEqual(undone(history), texts, what);
      assert.equal(history.undo(), null, `${what}: nothing before the start`);
    }
  });

  test('are done again by redo, until an edit takes their place', () => {
    const history = played('', [['ab', 'typing', 2], ['ab\n', 'lineBreak', 3]]);
    history.undo();
    history.undo();
    assert.deepEqual(history.redo(), { at: 0, length: 0, text: 'ab', selection: [2, 2], state: undefined });
    assert.equal(history.text, 'ab');
    history.record('abc', { kind: 'typing', caret: 3 });
    assert.equal(history.redo(), null, 'the line break is gone');
    assert.deepEqual(undone(history), ['ab', '']);
  });

  test('hand back what to replace, and select the text an undo brings back', () => {
    const history = played('Name=Grey', [['Name=', 'deleteBackward', 5]]);
    assert.deepEqual(history.undo(), { at: 5, length: 0, text: 'Grey', selection: [5, 9], state: undefined });
    assert.deepEqual(history.redo(), { at: 5, length: 4, text: '', selection: [5, 5], state: undefined });
  });

  test('give back the view of a file loaded, even where its text looks the same', () => {
    const history = undo.makeHistory('A\nB');
    history.record('A\nB', { kind: 'load', state: { before: 'crlf', after: 'lf' } });
    history.record('A\nBx', { kind: 'typing', caret: 4 });
    history.record('A\nBxy', { kind: 'typing', caret: 5 });
    assert.equal(history.undo().state, undefined);
    assert.equal(history.text, 'A\nB');
    assert.equal(history.undo().state, 'crlf');
    assert.equal(history.redo().state, 'lf');
  });

  test('take a large paste as one step of its own length', () => {
    const pasted = 'Unit=Scouts\t4\t20\n'.repeat(5000);
    const history = played('[MERCA]\n', [[`[MERCA]\n${pasted}`, 'paste']]);
    const step = history.undo();
    assert.equal(step.length, pasted.length);
    assert.equal(history.text, '[MERCA]\n');
  });
});

describe('the change between two texts', () => {
  test('stands where the caret says, and is the least that differs', () => {
    const cases = [
      { before: 'xab', after: 'xaab', caret: 2, change: { at: 1, removed: '', inserted: 'a' } },
      { before: 'xab', after: 'xaab', caret: 3, change: { at: 2, removed: '', inserted: 'a' } },
      { before: 'Name=Grey', after: 'Name=Gray', caret: 8, change: { at: 7, removed: 'e', inserted: 'a' } },
      { before: 'abc', after: 'abc', caret: 1, change: { at: 1, removed: '', inserted: '' } },
      { before: 'A\u21B5\nB', after: 'AB', caret: 1, change: { at: 1, removed: '\u21B5\n', inserted: '' } },
    ];
    for (const { before, after, caret, change } of cases) {
      assert.deepEqual(undo.changeBetween(before, after, caret), change, `${before} to ${after} at ${caret}`);
    }
  });
});

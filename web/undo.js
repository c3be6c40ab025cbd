// The undo history of one army's editor. The text area's own history is
// the document's, so that its undo would take back typing in another army;
// each army keeps its own here instead. A step is what the player calls
// one: characters typed up to a pause of a second or a move of the caret,
// a run of Backspace or of Delete, and each other edit (a line break, a
// paste, a drop, a file loaded, a revert, a repair) on its own. A step
// holds the text it took out and the text it put in at one place, so that
// a large paste costs its own length and no copy of the army.
'use strict';

(function (page) {
  const kTypingPause = 1000;
  // The kinds of edit whose presses run on in one step.
  const kRuns = new Set(['typing', 'deleteBackward', 'deleteForward', 'drag']);

  // The change from `before` to `after` as { at, removed, inserted }. A
  // letter typed beside the same letter could stand on either side of it;
  // `caret`, where the edit left the caret, says which.
  function changeBetween(before, after, caret = after.length) {
    const shorter = Math.min(before.length, after.length);
    const longestSuffix = Math.max(0, Math.min(shorter, after.length - caret));
    let suffix = 0;
    while (suffix < longestSuffix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) ++suffix;
    let prefix = 0;
    while (prefix < shorter - suffix && before[prefix] === after[prefix]) ++prefix;
    return { at: prefix, removed: before.slice(prefix, before.length - suffix), inserted: after.slice(prefix, after.length - suffix) };
  }

  function spliced(textOf, at, count, inserted) {
    return textOf.slice(0, at) + inserted + textOf.slice(at + count);
  }

  // Whether `change` goes on the step `top` of the same kind; if so, it is
  // put into it.
  function ranOn(top, change, kind) {
    const end = top.at + top.inserted.length;
    if (kind === 'typing') {
      if (change.at < top.at || change.at + change.removed.length > end) return false;
      top.inserted = spliced(top.inserted, change.at - top.at, change.removed.length, change.inserted);
      return true;
    }
    if (change.inserted !== '' || top.inserted !== '') return false;
    if (kind === 'deleteBackward' && change.at + change.removed.length === top.at) {
      top.removed = change.removed + top.removed;
      top.at = change.at;
      return true;
    }
    if (kind === 'deleteForward' && change.at === top.at) {
      top.removed += change.removed;
      return true;
    }
    return false;
  }

  // The history of an army whose editor holds `text` now, which undo goes
  // back to and no further. record() takes each edit as the editor holds
  // it afterwards, with { kind, caret, time, state }: `state`, where the
  // edit also changes what the text stands for (a file loaded, a revert),
  // is { before, after }, handed back by undo and redo.
  function makeHistory(text) {
    const steps = [];
    let done = 0;
    let current = text;
    // Whether the last step may take more of its kind, where the caret
    // left it, and when.
    let open = false;
    let caret = -1;
    let last = -Infinity;

    function record(after, { kind = 'other', caret: at = after.length, time = 0, state } = {}) {
      if (after === current && !state) return;
      const change = changeBetween(current, after, at);
      const top = steps[done - 1];
      const pause = kind === 'typing' && time - last > kTypingPause;
      steps.length = done;
      if (kind === 'drop' && top?.kind === 'drag' && open && !state) {
        // The drop and the drag that took the text out are one step: the
        // whole stretch between them, as it was and as it is.
        const whole = changeBetween(spliced(current, top.at, top.inserted.length, top.removed), after, at);
        Object.assign(top, whole, { kind: 'drop' });
      } else if (!(open && !state && top && top.kind === kind && !pause && ranOn(top, change, kind))) {
        steps.push({ kind, ...change, state });
        done = steps.length;
      }
      current = after;
      open = kRuns.has(kind) && !state;
      caret = at;
      last = time;
    }

    // A step taken back or done again: replace `length` characters at `at`
    // with `text`, select `selection`, and put `state` back where given.
    function apply(step, back) {
      const [out, put] = back ? [step.inserted, step.removed] : [step.removed, step.inserted];
      current = spliced(current, step.at, out.length, put);
      open = false;
      const selection = back ? [step.at, step.at + put.length] : [step.at + put.length, step.at + put.length];
      return { at: step.at, length: out.length, text: put, selection, state: step.state?.[back ? 'before' : 'after'] };
    }

    return {
      get text() {
        return current;
      },
      record,
      // A move of the caret that the last edit did not make ends its step.
      moved(start, end) {
        if (start !== end || start !== caret) open = false;
      },
      close() {
        open = false;
      },
      undo: () => (done === 0 ? null : apply(steps[--done], true)),
      redo: () => (done === steps.length ? null : apply(steps[done++], false)),
    };
  }

  page.undo = { makeHistory, changeBetween, kTypingPause };
})((globalThis.vortranePage ??= {}));

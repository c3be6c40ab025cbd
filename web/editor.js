// An army's editor: a text area over the byte model of text.js, with an
// undo history of its own (undo.js). In an army of plain lines the text
// area is mostly left to itself, as every line break it holds is written
// as the army's line end; Tab types a tab, and Escape, then Tab moves on.
// In an army with marks, each edit that would cut a CR LF, or bring a line
// break other than the line's own, is made here. A text of many lines goes
// in here too, at once.
'use strict';

(function (page) {
  const { text, undo } = page;
  // The text area's own insertion takes about a minute for 5,000 lines; a
  // text of more lines than this goes in at once.
  const kInsertedAtOnce = 100;
  // The keys that move the caret, and the way each goes: a caret that one
  // leaves inside a CR LF goes on past it only where the key went right.
  const kCaretKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
  // Each editor's own edits, for the armies' loads, reverts and repairs.
  const controls = new WeakMap();

  function manyLines(inserted) {
    let lines = 0;
    for (let at = inserted.indexOf('\n'); at >= 0 && lines <= kInsertedAtOnce; at = inserted.indexOf('\n', at + 1)) ++lines;
    return lines > kInsertedAtOnce;
  }

  // Replaces [start, end) and tells the page, as typing would. In the
  // editor the player types in, the text area's insertion does it, which
  // brings the caret into view; a text of many lines, or an edit of
  // another army (a load, a revert), goes in at once, and the focus stays
  // where it is.
  function replace(box, start, end, inserted, focused) {
    if (start === end && inserted === '') {
      box.dispatchEvent(new Event('input', { bubbles: true }));
      return;
    }
    if (focused && document.activeElement === box && !manyLines(inserted)) {
      box.setSelectionRange(start, end);
      if (document.execCommand(inserted === '' ? 'delete' : 'insertText', false, inserted)) return;
    }
    box.setRangeText(inserted, start, end, 'end');
    box.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // The range a deletion of this kind takes from a collapsed caret, where
  // it is one character; null where the text area decides.
  function deletedRange(type, at) {
    if (type === 'deleteContentBackward') return [Math.max(0, at - 1), at];
    if (type === 'deleteContentForward') return [at, at + 1];
    return null;
  }

  // The kind of step (undo.js) an edit of this input type makes.
  const kKinds = {
    insertText: 'typing',
    insertCompositionText: 'typing',
    insertLineBreak: 'lineBreak',
    insertParagraph: 'lineBreak',
    insertFromPaste: 'paste',
    insertFromDrop: 'drop',
    deleteByDrag: 'drag',
    deleteContentBackward: 'deleteBackward',
    deleteContentForward: 'deleteForward',
  };
  const kindOf = (type) => kKinds[type] ?? 'other';
  // The input types of the document's undo and redo.
  const kHistoryTypes = new Map([
    ['historyUndo', 'undo'],
    ['historyRedo', 'redo'],
  ]);

  // undo, redo or null for a key: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, or
  // Command on a Mac.
  function historyKey(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
    const key = event.key.toLowerCase();
    if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
    if (key === 'y' && !event.shiftKey) return 'redo';
    return null;
  }

  // armyOf() gives the army the editor holds now, { view, history }, or
  // null while it holds none.
  function watch(box, armyOf) {
    let escaped = false;
    // Set while this file edits, so that its own insertions pass.
    let editing = false;
    // How the last key moved the caret: 'right', 'end' for Shift+End, or
    // 'back' for any other key and for a click.
    let moving = 'back';
    // Set while the text area deletes a word or a line from a caret, a
    // range it alone knows, so that half a CR LF left beside it goes too.
    let wholePairs = false;
    const marked = () => armyOf()?.view?.marked === true;

    const record = (kind, state) => {
      armyOf()?.history?.record(box.value, { kind, caret: box.selectionEnd, time: performance.now(), state });
    };

    // `state`, where given, is what the army's view was and becomes.
    const edit = (start, end, inserted, kind, { state, focused = true } = {}) => {
      editing = true;
      try {
        replace(box, start, end, inserted, focused);
        record(kind, state);
      } finally {
        editing = false;
      }
    };

    const undoOrRedo = (which) => {
      const army = armyOf();
      const step = army?.history?.[which]();
      if (!step) return;
      if (step.state) army.view = step.state;
      editing = true;
      try {
        replace(box, step.at, step.at + step.length, step.text, document.activeElement === box);
        box.setSelectionRange(...step.selection);
      } finally {
        editing = false;
      }
    };

    // A caret left inside a CR LF goes out of it on the side its key was
    // going: on past the pair for a step right, before it for End, a line
    // up or down and a click. That is settled at the next key or edit as
    // at the change of the selection, so that keys pressed at once give
    // what keys pressed slowly give. Shift+End stops before the mark, as End
    // does; any other selection stays as it is.
    const settleCaret = () => {
      if (!marked()) return;
      const { selectionStart: start, selectionEnd: end, value } = box;
      const at = start === end ? text.snapCaret(value, start, moving === 'right') : start;
      if (at !== start) {
        box.setSelectionRange(at, at);
      } else if (start !== end && moving === 'end' && box.selectionDirection !== 'backward' && text.insidePair(value, end)) {
        box.setSelectionRange(start, end - 1, 'forward');
      }
    };

    box.addEventListener('pointerdown', () => {
      moving = 'back';
      armyOf()?.history?.close();
    });

    box.addEventListener('keydown', (event) => {
      settleCaret();
      const which = historyKey(event);
      if (which) {
        event.preventDefault();
        undoOrRedo(which);
        return;
      }
      if (event.key === 'Escape') {
        escaped = true;
        return;
      }
      if (kCaretKeys.has(event.key)) {
        moving = event.key === 'ArrowRight' ? 'right' : event.key === 'End' && event.shiftKey ? 'end' : 'back';
        armyOf()?.history?.close();
      }
      const plainTab = event.key === 'Tab' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
      if (plainTab && !escaped) {
        event.preventDefault();
        edit(box.selectionStart, box.selectionEnd, '\t', 'typing');
      }
      escaped = false;
    });

    // The text an insertion brings, or null for an edit of another kind.
    const insertedBy = (event) => {
      const type = event.inputType;
      if (type === 'insertLineBreak' || type === 'insertParagraph') return '\n';
      if (!type.startsWith('insert')) return null;
      return event.data ?? event.dataTransfer?.getData('text/plain') ?? null;
    };

    // In plain lines, only a text of many lines is the page's to insert.
    const plainInput = (event) => {
      const lines = text.withLineEnds(insertedBy(event) ?? '', '\n');
      if (!manyLines(lines)) return;
      event.preventDefault();
      edit(box.selectionStart, box.selectionEnd, lines, kindOf(event.inputType));
    };

    // A selection is edited as it stands: its mark alone is the CR, which
    // goes while the LF stays. A caret beside a CR LF deletes it whole and
    // inserts beside it, never between its two bytes.
    const markedInput = (event) => {
      const value = box.value;
      const { selectionStart: start, selectionEnd: end } = box;
      const kind = kindOf(event.inputType);
      if (event.inputType.startsWith('delete')) {
        const range = start === end ? deletedRange(event.inputType, start) : null;
        if (!range) {
          wholePairs = start === end;
          return;
        }
        const [from, to] = text.guardRange(value, range[0], range[1]);
        if (from === range[0] && to === range[1]) return;
        event.preventDefault();
        edit(from, to, '', kind);
        return;
      }
      const given = insertedBy(event);
      if (given === null) return;
      const [from, to] = start === end ? text.guardRange(value, start, end) : [start, end];
      const inserted = text.withLineEnds(given, text.lineEndAt(value, from, armyOf().view.lineEnd));
      if (from === start && to === end && inserted === given) return;
      event.preventDefault();
      edit(from, to, inserted, kind);
    };

    box.addEventListener('beforeinput', (event) => {
      if (editing) return;
      if (kHistoryTypes.has(event.inputType)) return;
      settleCaret();
      if (marked()) markedInput(event);
      else plainInput(event);
    });

    // The half of a CR LF that a deletion of the text area left goes with
    // the rest, in the same step.
    const takeWholePairs = () => {
      const before = armyOf()?.history?.text;
      const value = box.value;
      if (before === undefined) return;
      const { at, removed, inserted } = undo.changeBetween(before, value, box.selectionEnd);
      if (inserted !== '' || removed === '') return;
      const from = removed.startsWith('\n') && value[at - 1] === text.kReturnMark ? at - 1 : at;
      const to = removed.endsWith(text.kReturnMark) && value[at] === '\n' ? at + 1 : at;
      if (from !== to) box.setRangeText('', from, to, 'end');
    };

    // The text area's own edits, which it made as the player typed.
    box.addEventListener('input', (event) => {
      if (editing) return;
      if (wholePairs) takeWholePairs();
      wholePairs = false;
      record(kindOf(event.inputType));
    });

    // A paste goes in with the line ends the army's text uses.
    box.addEventListener('paste', (event) => {
      const pasted = event.clipboardData.getData('text/plain');
      if (pasted === '') return;
      event.preventDefault();
      settleCaret();
      const value = box.value;
      const { selectionStart: start, selectionEnd: end } = box;
      const [from, to] = marked() && start === end ? text.guardRange(value, start, end) : [start, end];
      const lineEnd = marked() ? text.lineEndAt(value, from, armyOf().view.lineEnd) : '\n';
      edit(from, to, text.withLineEnds(pasted, lineEnd), 'paste');
    });

    box.addEventListener('copy', (event) => {
      if (!marked()) return;
      event.preventDefault();
      event.clipboardData.setData('text/plain', text.unmarked(box.value.slice(box.selectionStart, box.selectionEnd)));
    });

    document.addEventListener(
      'selectionchange',
      () => {
        if (document.activeElement !== box) return;
        settleCaret();
        armyOf()?.history?.moved(box.selectionStart, box.selectionEnd);
      },
      true,
    );

    controls.set(box, {
      undoOrRedo,
      // The whole text replaced as one step of `kind`, the least that
      // differs, where the army's view changes from `before` to `after`.
      replaceAll(shown, kind, before, after) {
        const change = undo.changeBetween(box.value, shown, 0);
        const state = before === after ? undefined : { before, after };
        edit(change.at, change.at + change.removed.length, change.inserted, kind, { state, focused: false });
      },
    });
  }

  // The document's undo and redo, from a key or a menu, go to the browser's
  // history, which would take back the edit last made in any army, from
  // wherever the focus is: they go to the army with the focus instead, and
  // take back nothing of the others.
  document.addEventListener(
    'beforeinput',
    (event) => {
      const which = kHistoryTypes.get(event.inputType);
      const focused = controls.get(document.activeElement);
      if (!which || (!focused && !controls.has(event.target))) return;
      event.preventDefault();
      focused?.undoOrRedo(which);
    },
    true,
  );

  // Puts `shown` into the editor `box` watches as one undo step.
  function replaceAll(box, shown, kind, before, after) {
    controls.get(box).replaceAll(shown, kind, before, after);
  }

  page.editor = { watch, replaceAll };
})((globalThis.vortranePage ??= {}));

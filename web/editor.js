// An army's editor: a text area over the byte model of text.js. In an army
// of plain lines the text area is mostly left to itself, as every line
// break it holds is written as the army's line end; Tab types a tab, and
// Escape, then Tab moves on. In an army with marks, each edit that would
// cut a CR LF, or bring a line break other than the line's own, is made
// here. A text of many lines goes in here too, at once.
'use strict';

(function (page) {
  const { text } = page;
  // The text area's own insertion, which keeps the undo history, takes
  // about a minute for 5,000 lines; a text of more lines than this goes in
  // at once, and cannot be undone.
  const kUndoableLines = 100;

  function manyLines(inserted) {
    let lines = 0;
    for (let at = inserted.indexOf('\n'); at >= 0 && lines <= kUndoableLines; at = inserted.indexOf('\n', at + 1)) ++lines;
    return lines > kUndoableLines;
  }

  // Replaces [start, end) and tells the page, as typing would.
  function replace(box, start, end, inserted) {
    if (start === end && inserted === '') return;
    box.focus();
    box.setSelectionRange(start, end);
    if (manyLines(inserted) || !document.execCommand(inserted === '' ? 'delete' : 'insertText', false, inserted)) {
      box.setRangeText(inserted, start, end, 'end');
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }

  // The range a deletion of this kind takes from a collapsed caret, where
  // it is one character; null where the text area decides.
  function deletedRange(type, at) {
    if (type === 'deleteContentBackward') return [Math.max(0, at - 1), at];
    if (type === 'deleteContentForward') return [at, at + 1];
    return null;
  }

  // viewOf() gives the editor's view now, or null while it holds no army.
  function watch(box, viewOf) {
    let escaped = false;
    let caret = 0;
    // Set while this file edits, so that its own insertions pass.
    let editing = false;
    const edit = (start, end, inserted) => {
      editing = true;
      try {
        replace(box, start, end, inserted);
      } finally {
        editing = false;
      }
    };
    const marked = () => viewOf()?.marked === true;

    box.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        escaped = true;
        return;
      }
      const plainTab = event.key === 'Tab' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
      if (plainTab && !escaped) {
        event.preventDefault();
        edit(box.selectionStart, box.selectionEnd, '\t');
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
      edit(box.selectionStart, box.selectionEnd, lines);
    };

    const markedInput = (event) => {
      const value = box.value;
      // A caret not yet moved out of a CR LF, its selectionchange still to
      // come, goes where that would move it: on in the way it moved.
      const inside = box.selectionStart === box.selectionEnd && text.insidePair(value, box.selectionStart);
      const start = inside ? text.snapCaret(value, box.selectionStart, caret) : box.selectionStart;
      const end = inside ? start : box.selectionEnd;
      if (event.inputType.startsWith('delete')) {
        const range = start === end ? deletedRange(event.inputType, start) : [start, end];
        if (!range) return;
        const [from, to] = text.guardRange(value, range[0], range[1]);
        if (!inside && from === range[0] && to === range[1]) return;
        event.preventDefault();
        edit(from, to, '');
        return;
      }
      const given = insertedBy(event);
      if (given === null) return;
      const [from, to] = text.guardRange(value, start, end);
      const inserted = text.withLineEnds(given, text.lineEndAt(value, from, viewOf().lineEnd));
      if (!inside && from === start && to === end && inserted === given) return;
      event.preventDefault();
      edit(from, to, inserted);
    };

    box.addEventListener('beforeinput', (event) => {
      if (editing) return;
      if (marked()) markedInput(event);
      else plainInput(event);
    });

    // A paste goes in with the line ends the army's text uses.
    box.addEventListener('paste', (event) => {
      const pasted = event.clipboardData.getData('text/plain');
      if (pasted === '') return;
      event.preventDefault();
      const value = box.value;
      const [from, to] = marked() ? text.guardRange(value, box.selectionStart, box.selectionEnd) : [box.selectionStart, box.selectionEnd];
      const lineEnd = marked() ? text.lineEndAt(value, from, viewOf().lineEnd) : '\n';
      edit(from, to, text.withLineEnds(pasted, lineEnd));
    });

    box.addEventListener('copy', (event) => {
      if (!marked()) return;
      event.preventDefault();
      event.clipboardData.setData('text/plain', text.unmarked(box.value.slice(box.selectionStart, box.selectionEnd)));
    });

    document.addEventListener(
      'selectionchange',
      () => {
        if (document.activeElement !== box || box.selectionStart !== box.selectionEnd) return;
        const at = box.selectionStart;
        const snapped = marked() ? text.snapCaret(box.value, at, caret) : at;
        if (snapped !== at) box.setSelectionRange(snapped, snapped);
        caret = snapped;
      },
      true,
    );
  }

  page.editor = { watch };
})((globalThis.vortranePage ??= {}));

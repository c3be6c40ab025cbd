// The Changes view of each army: the program's `diff` of the army files
// against their armies, cut into the part of each file and shown beside
// its editor, headers, removed and added lines marked as git marks them.
'use strict';

(function (page) {
  const { $, element } = page.dom;

  // A line of a hunk: context, removed, added, a hunk header, diff's "\ No
  // newline" or the program's note on the line ends of a hunk.
  const kHunkLine = /^[ +\-@\\(]/;
  const kHeaderLines = 2;
  // A hunk header, whose third number is the first line of the army file
  // that the hunk shows.
  const kHunkHeader = /^@@ -\d+(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

  // The lines of `diff` by the army file they belong to: each file's part
  // begins with its two header lines, "--- savegame.N army K" and
  // "+++ armyN-K.txt", and runs on over the lines of its hunks.
  function sections(output) {
    const parts = new Map();
    const lines = output.split('\n');
    let current = null;
    for (let at = 0; at < lines.length; ++at) {
      const line = lines[at];
      if (line.startsWith('--- ') && lines[at + 1]?.startsWith('+++ ')) {
        current = [line, lines[at + 1]];
        parts.set(lines[at + 1].slice('+++ '.length), current);
        ++at;
      } else if (current && kHunkLine.test(line)) {
        current.push(line);
      } else {
        current = null;
      }
    }
    return parts;
  }

  function kindOf(line) {
    if (line.startsWith('@@')) return 'hunk';
    if (line.startsWith('+')) return 'added';
    if (line.startsWith('-')) return 'removed';
    return '';
  }

  // The lines of an army's part as they are shown: { text, kind, why }.
  // An added line that holds a character the army cannot hold shows as
  // its editor holds it, and is marked: `unwritable` maps the number of
  // such a line in the army's file to its text.
  function shownLines(lines, unwritable) {
    let line = 0;
    return lines.map((text, at) => {
      if (at < kHeaderLines) return { text, kind: 'header' };
      const header = kHunkHeader.exec(text);
      if (header) line = Number(header[1]);
      if (header || /^[-\\(]/.test(text)) return { text, kind: kindOf(text) };
      const number = line++;
      if (text.startsWith('+') && unwritable.has(number)) {
        return { text: `+${unwritable.get(number)}`, kind: 'added unwritable', why: ' \u2190 a character the army cannot hold' };
      }
      return { text, kind: kindOf(text) };
    });
  }

  // lines: the army's part of the diff, [] where it holds no change, or a
  // string that says why there is no diff to show.
  function show(number, lines, unwritable = new Map()) {
    const view = $(`army-${number}-diff`);
    if (typeof lines === 'string') view.replaceChildren(element('span', lines, 'refusal'));
    else if (lines.length === 0) view.replaceChildren(element('span', 'No changes: this is the army as the save holds it.'));
    else {
      view.replaceChildren(
        ...shownLines(lines, unwritable).map(({ text, kind, why }) => {
          const shown = element('span', text, kind);
          if (why) shown.append(element('span', why, 'why'));
          return shown;
        }),
      );
    }
  }

  function isOpen(number) {
    return $(`army-${number}-changes`).open;
  }

  page.changes = { sections, shownLines, show, isOpen };
})((globalThis.vortranePage ??= {}));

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

  // lines: the army's part of the diff, [] where it holds no change, or a
  // string that says why there is no diff to show.
  function show(number, lines) {
    const view = $(`army-${number}-diff`);
    if (typeof lines === 'string') view.replaceChildren(element('span', lines, 'refusal'));
    else if (lines.length === 0) view.replaceChildren(element('span', 'No changes: this is the army as the save holds it.'));
    else view.replaceChildren(...lines.map((line, at) => element('span', line, at < kHeaderLines ? 'header' : kindOf(line))));
  }

  function isOpen(number) {
    return $(`army-${number}-changes`).open;
  }

  page.changes = { sections, show, isOpen };
})((globalThis.vortranePage ??= {}));

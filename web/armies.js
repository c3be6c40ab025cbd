// The armies of the open save in their editors: which army file each came
// from, the bytes it was extracted as, the view (text.js) its editor shows
// and the text of the last build; what stands beside each editor, and the
// editors' texts as army files.
'use strict';

(function (page) {
  const { text, dom } = page;
  const { $, element, countOf } = dom;
  const kEditedArmies = 4;
  const kMaxArmyLength = 65535;
  // The name the tool gives an army file (with the " (1)" a browser adds
  // to a second download): the save number's first character, the army's.
  const kArmyFile = /^army(.)-(\d+)(?: \(\d+\))?\.txt$/is;
  // The tool's warning of letters of Windows' code page is advice for a
  // file saved elsewhere; the page writes what is typed in code page 437.
  const kWindowsLetters = /holds letters saved in Windows' ANSI code page/;
  const kTypedLetters =
    'The page wrote these letters in code page 437, as they were typed: the game shows them as other signs only if they were meant as letters of Windows.';

  // By number: { fileName, extracted, view, built }.
  const armies = new Map();
  let codec = null;

  function setCodec(made) {
    codec = made;
  }

  function editor(number) {
    return $(`army-${number}`);
  }

  // The line end of an army without one: that of the save's other armies,
  // else CR LF, as the game writes.
  function fallbackLineEnd(extraction) {
    for (const bytes of extraction) {
      const ends = text.lineEndsOf(bytes);
      if (ends === 'crlf') return '\r\n';
      if (ends === 'lf') return '\n';
    }
    return '\r\n';
  }

  // The army's text as bytes, or the line that says why it cannot be.
  function bytesOf(number) {
    const army = armies.get(number);
    const encoded = army.view.encode(editor(number).value);
    if (encoded.bytes === null) return { problem: text.describeProblems(number, encoded.problems) };
    if (encoded.bytes.length > kMaxArmyLength) {
      return { problem: `Army ${number} is longer than an army record holds, ${countOf(kMaxArmyLength, 'byte')}: shorten it before building.` };
    }
    return { bytes: encoded.bytes };
  }

  // What is said of an army's text stands in one note of each kind beside
  // it, which is changed only when what is said changes, so that it is
  // announced once and goes as soon as the text is mended.
  function showTextNote(number, kind, content) {
    const notes = $(`army-${number}-notes`);
    let note = notes.querySelector(`li[data-text-note="${kind}"]`);
    if (!content) {
      note?.remove();
      return;
    }
    if (!note) {
      note = element('li', '', kind);
      note.dataset.textNote = kind;
      notes.prepend(note);
    }
    if (note.textContent !== content) note.textContent = content;
  }

  function showTextProblem(number, problem) {
    showTextNote(number, 'refusal', problem);
  }

  function lineEndsText(lineEnd, shown) {
    const name = lineEnd === '\n' ? 'LF' : 'CR LF';
    return shown.includes('\n') ? `every line ends in ${name}.` : `no line ends yet; new lines take ${name}.`;
  }

  function describe(number) {
    const army = armies.get(number);
    const encoded = bytesOf(number);
    const ends = army.view.marked
      ? 'its line ends are mixed, so each CR shows as \u21B5 and Enter repeats the line end of its line.'
      : lineEndsText(army.view.lineEnd, editor(number).value);
    const size = encoded.bytes ? countOf(encoded.bytes.length, 'byte') : 'Not built as it stands';
    $(`army-${number}-status`).textContent = `${size}; ${ends}`;
    $(`army-${number}-revert`).hidden = editor(number).value === army.view.text && army.view.base === army.extracted;
    showTextProblem(number, encoded.problem);
    showTextNote(number, 'warning', text.noBreakSpaceNote(number, editor(number).value, army.view));
  }

  // Fills the editor from `bytes`, the army's own or those of a file.
  function fill(number, bytes, shownText) {
    const army = armies.get(number);
    const others = [...armies.values()].map((other) => other.extracted);
    army.view = text.makeView(codec, bytes, fallbackLineEnd(others));
    const box = editor(number);
    box.value = shownText ?? army.view.text;
    box.disabled = false;
    describe(number);
  }

  function noteArmy(number, content, kind) {
    $(`army-${number}-notes`).append(element('li', content, kind));
  }

  // The notes of the last check or build; those on the texts stay.
  function clearRunNotes() {
    for (let number = 1; number <= kEditedArmies; ++number) {
      for (const note of $(`army-${number}-notes`).querySelectorAll('li:not([data-text-note])')) note.remove();
    }
  }

  // Each warning or refusal that names an army's file stands beside that
  // army; the lines that name none are handed back.
  function noteBeside(entries) {
    const rest = [];
    for (const entry of entries) {
      if (entry.kind === '') continue;
      let placed = false;
      for (const [number, army] of armies) {
        if (number > kEditedArmies || !entry.text.includes(army.fileName)) continue;
        noteArmy(number, entry.text, entry.kind);
        if (kWindowsLetters.test(entry.text) && text.sameBytes(army.view.base, army.extracted)) noteArmy(number, kTypedLetters, '');
        placed = true;
      }
      if (!placed) rest.push(entry);
    }
    return rest;
  }

  // Fills the editors from an extraction's files.
  function show(extraction) {
    armies.clear();
    const more = [];
    for (const [name, bytes] of Object.entries(extraction.files)) {
      const found = kArmyFile.exec(name);
      if (!found) continue;
      const number = Number(found[2]);
      armies.set(number, { fileName: name, extracted: bytes, view: null, built: null });
      if (number > kEditedArmies) more.push({ number, name, size: bytes.length });
    }
    for (let number = 1; number <= kEditedArmies; ++number) {
      $(`army-${number}-notes`).replaceChildren();
      const army = armies.get(number);
      $(`army-${number}-file`).textContent = army ? army.fileName : '';
      if (army) {
        fill(number, army.extracted);
        army.built = editor(number).value;
        continue;
      }
      editor(number).value = '';
      editor(number).disabled = true;
      $(`army-${number}-revert`).hidden = true;
      $(`army-${number}-status`).textContent = `This save holds no army ${number}.`;
    }
    showMoreArmies(more);
  }

  function showMoreArmies(more) {
    const list = $('more-armies');
    more.sort((a, b) => a.number - b.number);
    list.replaceChildren(
      ...more.map((army) =>
        element(
          'li',
          `Army ${army.number} (${army.name}, ${countOf(army.size, 'byte')}) lies in the save's tail and is kept as it stands; the build does not read its file.`,
        ),
      ),
    );
    list.hidden = more.length === 0;
  }

  // The editors' texts as army files, or the problems of those that cannot
  // be written.
  function editedFiles() {
    const files = {};
    const problems = [];
    for (let number = 1; number <= kEditedArmies; ++number) {
      if (!armies.has(number)) continue;
      const encoded = bytesOf(number);
      if (encoded.problem) problems.push({ number, text: encoded.problem });
      else files[armies.get(number).fileName] = encoded.bytes;
    }
    return { files, problems };
  }

  // The texts that differ from the army as extracted, with the bytes each
  // editor was filled from.
  function editsInProgress() {
    const edits = {};
    for (const [number, army] of armies) {
      if (number > kEditedArmies || !army.view) continue;
      const shown = editor(number).value;
      if (shown !== army.view.text || army.view.base !== army.extracted) edits[number] = { text: shown, base: army.view.base };
    }
    return edits;
  }

  // An edit is a text other than the one the save holds or the last
  // build put into the save it downloaded.
  function hasEdits() {
    for (const [number, army] of armies) {
      if (number <= kEditedArmies && editor(number).value !== army.built) return true;
    }
    return false;
  }

  // The editors' texts by number.
  function shownTexts() {
    return new Map([...armies.keys()].filter((number) => number <= kEditedArmies).map((number) => [number, editor(number).value]));
  }

  // The texts a build was given: those typed while it ran are in no save.
  function markBuilt(texts) {
    for (const [number, shown] of texts) if (armies.has(number)) armies.get(number).built = shown;
  }

  function builtTexts() {
    return new Map([...armies].filter(([number]) => number <= kEditedArmies).map(([number, army]) => [number, army.built]));
  }

  function revert(number) {
    fill(number, armies.get(number).extracted);
  }

  page.armies = {
    kEditedArmies,
    kArmyFile,
    all: armies,
    setCodec,
    editor,
    show,
    fill,
    describe,
    revert,
    showTextProblem,
    clearRunNotes,
    noteBeside,
    editedFiles,
    editsInProgress,
    hasEdits,
    shownTexts,
    markBuilt,
    builtTexts,
  };
})((globalThis.vortranePage ??= {}));

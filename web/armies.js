// The armies of the open save in their editors: which army file each came
// from, the bytes it was extracted as, the view (text.js) its editor shows,
// its undo history (undo.js) and the text of the last build; what stands
// beside each editor, and the editors' texts as army files.
'use strict';

(function (page) {
  const { text, dom, undo, repair } = page;
  const { $, element, countOf } = dom;
  const kEditedArmies = 4;
  const kMaxArmyLength = 65535;
  // The name the tool gives an army file (with the " (1)" a browser adds
  // to a second download): the save number's first character, the army's.
  const kArmyFile = /^army(.)-(\d+)(?: \(\d+\))?\.txt$/is;
  // The tool's warning of letters of Windows' code page is advice for a
  // file saved elsewhere; the page writes what is typed in code page 437.
  const kTypedLetters =
    'The page wrote these letters in code page 437, as they were typed: the game shows them as other signs only if they were meant as letters of Windows.';
  // What the file of an army for its Changes holds in place of a character
  // the army cannot hold: bytes no army holds there, so that the line shows
  // as changed.
  const kStandIn = Uint8Array.of(0x00, 0xff);

  // By number: { fileName, extracted, view, history, built }.
  const armies = new Map();
  // The numbers that have an editor, and what the page does as they are used.
  const boxes = new Set();
  let handlers = null;
  let codec = null;

  function setCodec(made) {
    codec = made;
  }

  function editor(number) {
    return $(`army-${number}`);
  }

  // handlers: { edited(number), revert(number), changesOpened(number),
  // repaired(entries) }, called as the player uses an editor.
  function setHandlers(given) {
    handlers = given;
  }

  // Makes the editor of army `number` from the page's template, behind
  // those made before: each part's id is "army-N" and its part's name.
  // Armies from the fifth on lie in the save's tail and few saves have
  // them, so their editors stand folded after the fourth.
  function makeBox(number) {
    const made = $('army-template').content.firstElementChild.cloneNode(true);
    made.id = `army-${number}-box`;
    for (const part of made.querySelectorAll('[data-part]')) {
      if (part.dataset.part === 'number') part.textContent = String(number);
      else part.id = `army-${number}${part.dataset.part ? `-${part.dataset.part}` : ''}`;
    }
    made.querySelector('label').htmlFor = `army-${number}`;
    const box = made.querySelector('textarea');
    box.setAttribute('aria-describedby', `editing-hint army-${number}-status army-${number}-notes`);
    made.querySelector('pre').setAttribute('aria-label', `Changes of army ${number}`);
    $(number > kEditedArmies ? 'more-editors' : 'editors').append(made);
    boxes.add(number);
    page.editor.watch(box, () => armies.get(number) ?? null);
    box.addEventListener('input', () => {
      describe(number);
      handlers.edited(number);
    });
    $(`army-${number}-revert`).addEventListener('click', () => handlers.revert(number));
    $(`army-${number}-changes`).addEventListener('toggle', (event) => {
      if (event.target.open) handlers.changesOpened(number);
    });
    return made;
  }

  // The armies that have an editor and are in the save, in order.
  function editedNumbers() {
    return [...boxes].filter((number) => armies.has(number)).sort((a, b) => a - b);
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

  function viewOf(bytes) {
    return text.makeView(codec, bytes, fallbackLineEnd([...armies.values()].map((other) => other.extracted)));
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
    if (!army) return;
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

  // Fills the editor from `bytes`, the army's own or those of the file its
  // edits were kept from, showing `shownText` where given; undo goes back
  // to this and no further.
  function fill(number, bytes, shownText) {
    const army = armies.get(number);
    army.view = viewOf(bytes);
    const box = editor(number);
    box.value = shownText ?? army.view.text;
    box.disabled = false;
    army.history = undo.makeHistory(box.value);
    describe(number);
  }

  // Puts `bytes` (an army file loaded, the army as extracted) into the
  // editor as one undo step of `kind`, which takes back the view too.
  function replaceArmy(number, bytes, kind) {
    const army = armies.get(number);
    const before = army.view;
    army.view = viewOf(bytes);
    page.editor.replaceAll(editor(number), army.view.text, kind, before, army.view);
  }

  function load(number, bytes) {
    replaceArmy(number, bytes, 'load');
  }

  function revert(number) {
    replaceArmy(number, armies.get(number).extracted, 'revert');
  }

  // --- Repairs ------------------------------------------------------------

  // The named characters of a repair, each once, with the line of its
  // first place and how often it stands there.
  function describeLeft(number, named) {
    const byCharacter = new Map();
    for (const { line, character } of named) {
      const known = byCharacter.get(character);
      if (known) ++known.count;
      else byCharacter.set(character, { line, count: 1 });
    }
    return [...byCharacter].map(([character, { line, count }]) => {
      const where = count > 1 ? `line ${line} and ${count - 1} more` : `line ${line}`;
      const what =
        character === '\uFFFD'
          ? 'stands where the editor that saved the file lost a letter it could not read: type that letter again.'
          : 'is not a character of code page 437, so it stays as the file had it: change it before building.';
      return { text: `Army ${number}, ${where}: ${text.describeCharacter(character)} ${what}`, kind: 'warning' };
    });
  }

  // Converts the lines of the army that differ from the army as extracted
  // from the code page a warning named, as one undo step; the lines that
  // say what was done.
  function repairArmy(number, from) {
    const army = armies.get(number);
    const { name } = repair.offerFor(from);
    const encoded = army.view.encode(editor(number).value);
    if (encoded.bytes === null) {
      return [{ text: `Army ${number} was not converted: it holds a character it cannot be written with, named beside it.`, kind: 'refusal' }];
    }
    const done = repair.convert(encoded.bytes, army.extracted, from, codec.shown);
    $(`army-${number}-notes`).querySelector(`li[data-repair="${from}"]`)?.remove();
    page.editor.replaceAll(editor(number), army.view.decode(done.bytes), 'repair', army.view, army.view);
    const summary =
      done.converted.length === 0
        ? `No line of army ${number} needed converting from ${name}.`
        : `Converted ${countOf(done.converted.length, 'line')} of army ${number} from ${name} into code page 437.`;
    return [{ text: summary, kind: '' }, ...describeLeft(number, done.named)];
  }

  // --- Notes beside the armies --------------------------------------------

  function noteArmy(number, content, kind) {
    const note = element('li', content, kind);
    $(`army-${number}-notes`).append(note);
    return note;
  }

  // The notes of the last check or build; those on the texts stay.
  function clearRunNotes() {
    for (const number of boxes) {
      for (const note of $(`army-${number}-notes`).querySelectorAll('li:not([data-text-note])')) note.remove();
    }
  }

  // A warning that an army file loaded was saved in another code page
  // gets a button that converts it back, told by the finding's kind.
  function offerRepair(number, note, army, finding) {
    const known = repair.offerFor(finding);
    if (!known) return;
    if (text.sameBytes(army.view.base, army.extracted)) {
      if (known.from === 'ansi') noteArmy(number, kTypedLetters, '');
      return;
    }
    note.dataset.repair = known.from;
    const button = element('button', known.button, 'quiet');
    button.type = 'button';
    button.addEventListener('click', () => handlers.repaired(repairArmy(number, known.from)));
    note.append(' ', button);
  }

  // Each warning or refusal of an army stands beside that army: a line of
  // the check by its army, a line of a build where it names the army's
  // file. The lines of none are handed back.
  function noteBeside(entries) {
    const rest = [];
    for (const entry of entries) {
      if (entry.kind === '') continue;
      let placed = false;
      for (const [number, army] of armies) {
        const its = entry.army !== undefined ? entry.army === number : entry.text.includes(army.fileName);
        if (!boxes.has(number) || !its) continue;
        const note = noteArmy(number, entry.text, entry.kind);
        if (entry.kind === 'warning') offerRepair(number, note, army, entry.finding);
        placed = true;
      }
      if (!placed) rest.push(entry);
    }
    return rest;
  }

  // --- The armies of a save -----------------------------------------------

  // Fills the editors from an extraction's files.
  function show(extraction) {
    armies.clear();
    for (const [name, bytes] of Object.entries(extraction.files)) {
      const found = kArmyFile.exec(name);
      if (!found) continue;
      const number = Number(found[2]);
      armies.set(number, { fileName: name, extracted: bytes, view: null, history: null, built: null });
    }
    // The editors of armies 1 to 4 stand before any save is open; those
    // from the fifth on are the open save's alone.
    for (const number of [...boxes]) {
      if (number <= kEditedArmies || armies.has(number)) continue;
      $(`army-${number}-box`).remove();
      boxes.delete(number);
    }
    for (const number of [...armies.keys()].sort((a, b) => a - b)) if (!boxes.has(number)) makeBox(number);
    for (const number of boxes) {
      $(`army-${number}-notes`).replaceChildren();
      const army = armies.get(number);
      $(`army-${number}-file`).textContent = army ? army.fileName : '';
      $(`army-${number}-changes`).hidden = !army;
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
    const more = [...boxes].filter((number) => number > kEditedArmies);
    $('more-armies').hidden = more.length === 0;
    $('more-armies-count').textContent =
      more.length === 1 ? `Army ${more[0]}, in the save's tail` : `Armies ${more[0]} to ${more[more.length - 1]}, in the save's tail`;
  }

  // The editors' texts as army files, or the problems of those that cannot
  // be written.
  function editedFiles() {
    const files = {};
    const problems = [];
    for (const number of editedNumbers()) {
      const encoded = bytesOf(number);
      if (encoded.problem) problems.push({ number, text: encoded.problem });
      else files[armies.get(number).fileName] = encoded.bytes;
    }
    return { files, problems };
  }

  // The army's text as a file for its Changes, where a character it cannot
  // hold stands in as other bytes: { bytes, lines }, lines being the
  // numbers of the lines that hold such a character.
  function filedForChanges(number) {
    const encoded = armies.get(number).view.encode(editor(number).value, kStandIn);
    return { bytes: encoded.bytes, lines: encoded.lines };
  }

  // The texts that differ from the army as extracted, with the bytes each
  // editor was filled from.
  function editsInProgress() {
    const edits = {};
    for (const number of editedNumbers()) {
      const army = armies.get(number);
      if (!army.view) continue;
      const shown = editor(number).value;
      if (shown !== army.view.text || army.view.base !== army.extracted) edits[number] = { text: shown, base: army.view.base };
    }
    return edits;
  }

  // An edit is a text other than the one the save holds or the last
  // build put into the save it downloaded.
  function hasEdits() {
    return editedNumbers().some((number) => editor(number).value !== armies.get(number).built);
  }

  // The editors' texts by number.
  function shownTexts() {
    return new Map(editedNumbers().map((number) => [number, editor(number).value]));
  }

  // The texts a build was given: those typed while it ran are in no save.
  function markBuilt(texts) {
    for (const [number, shown] of texts) if (armies.has(number)) armies.get(number).built = shown;
  }

  function builtTexts() {
    return new Map(editedNumbers().map((number) => [number, armies.get(number).built]));
  }

  page.armies = {
    kEditedArmies,
    kMaxArmyLength,
    kArmyFile,
    all: armies,
    setCodec,
    setHandlers,
    makeBox,
    editedNumbers,
    editor,
    show,
    fill,
    load,
    revert,
    showTextProblem,
    clearRunNotes,
    noteBeside,
    editedFiles,
    filedForChanges,
    editsInProgress,
    hasEdits,
    shownTexts,
    markBuilt,
    builtTexts,
  };
})((globalThis.vortranePage ??= {}));

// The page: opens a savefile, shows its catalogue row and its map, puts the
// texts of armies 1 to 4 into editors, and extracts or builds through the
// module, which runs the tool's own commands. Whatever comes from the save
// is put into the page as text, never as markup.
'use strict';

(function () {
  const kEditedArmies = 4;
  // The marks that stand for the bytes a text area would not keep or show:
  // it turns CR LF into LF, shows no tab, and a zero byte would vanish.
  const kTabMark = '\u21E5';
  const kReturnMark = '\u21B5';
  const kZeroMark = '\u2205';
  const kSavePrefix = /^savegame\./i;
  const kSaveNumber = /^savegame\.(.*)$/is;
  const kArmyFileNumber = /-(\d+)\.txt$/i;
  // The name the tool gives an army file: army, the save number's first
  // character, a dash, the army's number.
  const kArmyFileName = /^army.-\d+\.txt$/is;
  // The blanks the tool trims from both ends of a save number.
  const kEdgeBlanks = /^[ \t]+|[ \t]+$/g;
  // The exit code of a command line the tool refuses, here a save number.
  const kUsageExitCode = 2;
  // The longest army record: its header holds the length in 16 bits.
  const kMaxArmyLength = 65535;
  const kRebuiltSave = 'savegame.x';
  const kArmyHeaderSize = 8;

  const $ = (id) => document.getElementById(id);

  let tool = null;
  let codec = null;
  // The open savefile, the name it came under, and what its extraction
  // gave, by army number.
  // `note` is the origin note of the last extraction or build, which the
  // builds are given so that they warn as the native tool does.
  const save = { bytes: null, fileName: '', number: '', armies: new Map(), note: null };

  // --- Code page 437 --------------------------------------------------------

  // The console's table, with a mark in place of each byte the text area
  // would lose, and real line breaks for LF. Every byte has a text of its
  // own, so that an unchanged text encodes back to the very same bytes.
  function makeCodec(glyphs) {
    const decodeTable = glyphs.slice();
    decodeTable[0x00] = kZeroMark;
    decodeTable[0x09] = kTabMark;
    decodeTable[0x0a] = '\n';
    decodeTable[0x0d] = kReturnMark;
    const encodeTable = new Map(decodeTable.map((text, byte) => [text, byte]));
    if (encodeTable.size !== 256) {
      throw new Error('the console table gives two bytes the same glyph');
    }
    // Pasted text may bring real tabs and carriage returns.
    encodeTable.set('\t', 0x09);
    encodeTable.set('\r', 0x0d);
    return {
      decode(bytes) {
        const parts = new Array(bytes.length);
        for (let i = 0; i < bytes.length; ++i) parts[i] = decodeTable[bytes[i]];
        return parts.join('');
      },
      // Returns { bytes } or, for a character outside the table,
      // { line, character }.
      encode(text) {
        const bytes = new Uint8Array(text.length);
        let count = 0;
        let line = 1;
        for (const character of text) {
          const byte = encodeTable.get(character);
          if (byte === undefined) return { line, character };
          if (byte === 0x0a) ++line;
          bytes[count++] = byte;
        }
        return { bytes: bytes.subarray(0, count) };
      },
    };
  }

  function countOf(count, noun) {
    return `${count.toLocaleString('en')} ${noun}${count === 1 ? '' : 's'}`;
  }

  function describeCharacter(character) {
    const code = character.codePointAt(0).toString(16).toUpperCase();
    return `\u201C${character}\u201D (U+${code.padStart(4, '0')})`;
  }

  // --- Page helpers -----------------------------------------------------------

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className) made.className = className;
    return made;
  }

  function linesOf(text) {
    const lines = text.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = element('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // --- Messages ---------------------------------------------------------------

  // kind: '' for the run's report, 'warning' or 'refusal'.
  function showMessages(entries) {
    const box = $('messages');
    box.replaceChildren(...entries.map((entry) => element('span', entry.text, entry.kind)));
  }

  // The run's lines in the order written; those it wrote to standard error
  // are its warnings, or, where the run failed, its refusal.
  function runMessages(result) {
    const errorLines = new Set(linesOf(result.stderr));
    const errorKind = result.exitCode === 0 ? 'warning' : 'refusal';
    return linesOf(result.console).map((text) => ({
      text,
      kind: errorLines.has(text) ? errorKind : '',
    }));
  }

  async function runTool(args, files) {
    try {
      return await tool.run(args, files);
    } catch (error) {
      const text = `The program failed to run: ${error.message}`;
      return { exitCode: -1, stdout: '', stderr: text, console: text, files: {} };
    }
  }

  // --- Catalogue and map ------------------------------------------------------

  // A catalogue row: the name, " -> ", the 32 characters of the mission
  // name after the blank of its field of 33, and the money in a field of
  // 10.
  function showCatalogue(result) {
    const rows = linesOf(result.stdout).slice(2);
    const table = $('catalogue');
    table.hidden = rows.length === 0;
    if (rows.length === 0) return;
    const row = Array.from(rows[0]);
    const money = row.splice(row.length - 10).join('').trim();
    const mission = row.splice(row.length - 32).join('');
    const name = row.join('').slice(0, -' ->  '.length).trim();
    $('catalogue-name').textContent = name;
    $('catalogue-mission').textContent = mission;
    $('catalogue-money').textContent = money;
  }

  // The facts of `show`: the file's size, its tags in file order, where the
  // head ends and where the tail starts.
  function readMap(text) {
    const facts = { size: 0, validArmies: 0, tags: [], headEnd: 0, tailStart: -1 };
    for (const line of linesOf(text)) {
      const sizeLine = /: (\d+) bytes, \d+ tags, (\d+) valid armies$/.exec(line);
      const tagRow = /^\s*(\d+)\s+0x[0-9A-F]+\s+(\S+)\s+(\d+|-)\s+(\d+|-)\s+(.+)$/.exec(line);
      const headLine = /^head: (\d+) bytes/.exec(line);
      const tailLine = /^tail: from (\d+)/.exec(line);
      if (sizeLine) {
        facts.size = Number(sizeLine[1]);
        facts.validArmies = Number(sizeLine[2]);
      }
      else if (tagRow) {
        const army = /^\d+$/.test(tagRow[5]) ? Number(tagRow[5]) : 0;
        facts.tags.push({
          offset: Number(tagRow[1]),
          present: tagRow[4] === '-' ? 0 : Number(tagRow[4]),
          army,
          verdict: army ? `army ${army}` : tagRow[5],
        });
      } else if (headLine) facts.headEnd = Number(headLine[1]);
      else if (tailLine) facts.tailStart = Number(tailLine[1]);
    }
    return facts;
  }

  function describeSpan(name, start, end) {
    return `${name}: offset ${start} (0x${start.toString(16).toUpperCase()}) to ${end}, ${countOf(end - start, 'byte')}`;
  }

  // The file cut into areas in file order: the head, each army record,
  // the tail, and whatever lies between them. A record that starts inside
  // another is left to its tag mark.
  function mapAreas(facts) {
    const areas = [];
    let position = 0;
    const hasArmies = facts.tags.some((tag) => tag.army);
    const fill = (end) => {
      if (end <= position) return;
      const inTail = facts.tailStart >= 0 && position >= facts.tailStart;
      const kind = inTail ? 'tail' : 'pad';
      const name = inTail ? 'tail' : hasArmies ? 'between the records' : 'no army record';
      areas.push({ kind, start: position, end, label: describeSpan(name, position, end) });
      position = end;
    };
    if (facts.headEnd > 0) {
      areas.push({ kind: 'head', start: 0, end: facts.headEnd, label: describeSpan('head', 0, facts.headEnd) });
      position = facts.headEnd;
    }
    for (const tag of facts.tags) {
      if (!tag.army || tag.offset < position) continue;
      if (facts.tailStart > position && tag.offset > facts.tailStart) fill(facts.tailStart);
      fill(tag.offset);
      const end = Math.min(facts.size, tag.offset + kArmyHeaderSize + tag.present);
      const where = tag.army > kEditedArmies ? ', in the tail, copied as it stands' : '';
      areas.push({ kind: 'army', start: tag.offset, end, label: describeSpan(`army ${tag.army}${where}`, tag.offset, end) });
      position = end;
    }
    if (facts.tailStart > position) fill(facts.tailStart);
    fill(facts.size);
    return areas;
  }

  const kSvg = 'http://www.w3.org/2000/svg';
  const kMapWidth = 960;
  const kMarkHeight = 14;
  const kBarTop = 18;
  const kBarHeight = 40;
  // The narrowest an area is drawn, so that a record of a few bytes in a
  // save of megabytes still shows.
  const kMinimumAreaWidth = 6;

  function svgElement(tag, attributes, title) {
    const made = document.createElementNS(kSvg, tag);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
    if (title !== undefined) {
      const tip = document.createElementNS(kSvg, 'title');
      tip.textContent = title;
      made.append(tip);
    }
    return made;
  }

  // Each area gets its share of the width by its length, at least the
  // minimum; x() places an offset inside the area that holds it.
  function scaleAreas(areas, size) {
    const spare = Math.max(0, kMapWidth - kMinimumAreaWidth * areas.length);
    const scale = size > 0 ? spare / size : 0;
    let x = 0;
    for (const area of areas) {
      area.x = x;
      area.width = kMinimumAreaWidth + (area.end - area.start) * scale;
      x += area.width;
    }
    return (offset) => {
      const area = areas.find((candidate) => offset < candidate.end) || areas[areas.length - 1];
      if (!area) return 0;
      const share = (Math.min(offset, area.end) - area.start) / Math.max(1, area.end - area.start);
      return area.x + share * area.width;
    };
  }

  function drawMap(facts) {
    const areas = mapAreas(facts);
    const x = scaleAreas(areas, facts.size);
    const width = areas.reduce((sum, area) => sum + area.width, 0) || kMapWidth;
    const svg = svgElement('svg', {
      viewBox: `0 0 ${width.toFixed(2)} ${kBarTop + kBarHeight + 4}`,
      role: 'img',
      'aria-label': 'The parts of the save in file order; the map as text follows.',
    });
    for (const area of areas) {
      svg.append(
        svgElement('rect', { x: area.x.toFixed(2), y: kBarTop, width: area.width.toFixed(2), height: kBarHeight, class: area.kind }, area.label),
      );
    }
    for (const tag of facts.tags) {
      const at = x(tag.offset);
      const mark = `tag at offset ${tag.offset} (0x${tag.offset.toString(16).toUpperCase()}): ${tag.verdict}`;
      svg.append(
        svgElement('path', { d: `M ${(at - 4).toFixed(2)} 2 h 8 l -4 ${kMarkHeight} z`, class: tag.army ? 'army' : 'invalid' }, mark),
      );
    }
    $('map-picture').replaceChildren(svg);
  }

  function showMap(result) {
    $('map-text').textContent = result.console;
    drawMap(readMap(result.stdout));
  }

  // --- Editors ----------------------------------------------------------------

  function editor(number) {
    return $(`army-${number}`);
  }

  // CR LF where the text has it and no LF without a CR; LF otherwise.
  function lineEndOf(bytes) {
    let crlf = false;
    for (let i = 0; i < bytes.length; ++i) {
      if (bytes[i] !== 0x0a) continue;
      if (i === 0 || bytes[i - 1] !== 0x0d) return '\n';
      crlf = true;
    }
    return crlf ? `${kReturnMark}\n` : '\n';
  }

  // What keeps an army's text from being built, or ''.
  function textProblem(number, encoded) {
    if (encoded.bytes === undefined) {
      return `Army ${number}, line ${encoded.line}: ${describeCharacter(encoded.character)} is not a character of code page 437; change it before building.`;
    }
    if (encoded.bytes.length > kMaxArmyLength) {
      return `Army ${number} is longer than an army record holds, ${countOf(kMaxArmyLength, 'byte')}: shorten it before building.`;
    }
    return '';
  }

  // The problem of an army's text stands in one note beside it, which is
  // changed only when the problem changes, so that it is announced once
  // and goes as soon as the text is mended.
  function showTextProblem(number, text) {
    const notes = $(`army-${number}-notes`);
    let note = notes.querySelector('li[data-text-problem]');
    if (text === '') {
      if (note) note.remove();
      return;
    }
    if (!note) {
      note = element('li', '', 'refusal');
      note.dataset.textProblem = '';
      notes.prepend(note);
    }
    if (note.textContent !== text) note.textContent = text;
  }

  function describeArmy(number) {
    const army = save.armies.get(number);
    const status = $(`army-${number}-status`);
    const encoded = codec.encode(editor(number).value);
    const ends = `new lines end in ${army.lineEnd === '\n' ? 'LF' : 'CR LF'}.`;
    status.textContent = encoded.bytes === undefined ? `Not built as it stands; ${ends}` : `${countOf(encoded.bytes.length, 'byte')}; ${ends}`;
    status.className = 'army-status';
    showTextProblem(number, textProblem(number, encoded));
  }

  function fillEditor(number, bytes) {
    const army = save.armies.get(number);
    army.lineEnd = lineEndOf(bytes);
    const box = editor(number);
    box.value = codec.decode(bytes);
    box.disabled = false;
    describeArmy(number);
  }

  // The notes of the last run; those on the texts themselves stay.
  function clearRunNotes() {
    for (let number = 1; number <= kEditedArmies; ++number) {
      for (const note of $(`army-${number}-notes`).querySelectorAll('li:not([data-text-problem])')) note.remove();
    }
  }

  function clearNotes() {
    for (let number = 1; number <= kEditedArmies; ++number) {
      $(`army-${number}-notes`).replaceChildren();
    }
  }

  function noteArmy(number, text, kind) {
    $(`army-${number}-notes`).append(element('li', text, kind));
  }

  // kept: the editors' texts to keep, by army number. absent: what the
  // status of an editor without an army says.
  function showArmies(extraction, kept, absent = (number) => `This save holds no army ${number}.`) {
    save.armies.clear();
    const more = [];
    for (const [name, bytes] of Object.entries(extraction.files)) {
      const found = kArmyFileNumber.exec(name);
      if (!found || kSavePrefix.test(name)) continue;
      const number = Number(found[1]);
      // built: the text as the save holds it, against which edits are told.
      const built = number <= kEditedArmies ? codec.decode(bytes) : '';
      save.armies.set(number, { fileName: name, lineEnd: '\n', bytes, built });
      if (number > kEditedArmies) more.push({ number, name, size: bytes.length });
    }
    clearNotes();
    for (let number = 1; number <= kEditedArmies; ++number) {
      const army = save.armies.get(number);
      $(`army-${number}-file`).textContent = army ? army.fileName : '';
      if (army) {
        fillEditor(number, army.bytes);
        if (kept.has(number)) {
          editor(number).value = kept.get(number);
          describeArmy(number);
        }
        continue;
      }
      editor(number).value = '';
      editor(number).disabled = true;
      $(`army-${number}-status`).textContent = absent(number);
      $(`army-${number}-status`).className = 'army-status';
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

  // Enter and pasted text bring the line end the army uses, and tabs as
  // their mark, so that the editor adds no line end the save does not have.
  // Text copied from an editor here holds its CR LF as the mark and LF.
  const kPastedLineEnd = new RegExp(`${kReturnMark}?(?:\r\n|\n|\r)`, 'g');
  function insertText(box, text) {
    box.focus();
    if (!document.execCommand('insertText', false, text)) {
      box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
      box.dispatchEvent(new Event('input'));
    }
  }

  // A caret between the mark of a CR and its LF stands, for a new line
  // end, before the mark, so that the CR LF stays whole and no second CR
  // comes before the new one.
  function insertLineEnd(box, lineEnd) {
    const text = box.value;
    const inLineEnd = (at) => at > 0 && text[at - 1] === kReturnMark && text[at] === '\n';
    const start = box.selectionStart - (inLineEnd(box.selectionStart) ? 1 : 0);
    const end = box.selectionEnd - (inLineEnd(box.selectionEnd) ? 1 : 0);
    box.setSelectionRange(start, Math.max(start, end));
    insertText(box, lineEnd);
  }

  function watchEditor(number) {
    const box = editor(number);
    box.addEventListener('input', () => describeArmy(number));
    box.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      insertLineEnd(box, save.armies.get(number).lineEnd);
    });
    box.addEventListener('paste', (event) => {
      const text = event.clipboardData.getData('text/plain');
      event.preventDefault();
      const lineEnd = save.armies.get(number).lineEnd;
      insertText(box, text.replace(kPastedLineEnd, lineEnd).replace(/\t/g, kTabMark));
    });
  }

  // --- Opening a save ---------------------------------------------------------

  // The copy in the run's directory is named as the tool names the save it
  // opens: by the number without the blanks around it.
  function saveName() {
    return `savegame.${save.number}`;
  }

  function saveFiles() {
    return { [saveName()]: save.bytes };
  }

  function noteName() {
    return `army${save.number[0]}-origin.txt`;
  }

  function noteFiles() {
    return save.note ? { [noteName()]: save.note } : {};
  }

  // The editors' texts, so that a new save number does not lose an edit.
  function currentEdits() {
    const edits = new Map();
    for (const number of save.armies.keys()) {
      if (number <= kEditedArmies) edits.set(number, editor(number).value);
    }
    return edits;
  }

  // An edit is a text other than the one the save holds or the last build
  // put into the save it downloaded.
  function hasEdits() {
    for (const [number, army] of save.armies) {
      if (number <= kEditedArmies && editor(number).value !== army.built) return true;
    }
    return false;
  }

  function refusedNumber(typed) {
    const rule =
      'a save number is digits, such as 3 or -12, or $ and hexadecimal digits, such as $1F, with an optional sign';
    const shown = typed.replace(kEdgeBlanks, '');
    if (save.fileName && kSaveNumber.exec(save.fileName)?.[1] === typed) {
      return `The name ${save.fileName} gives no save number (\u201C${shown}\u201D is not one): ${rule}. Type the number of this save under Save number.`;
    }
    return `\u201C${shown}\u201D is not a save number: ${rule}.`;
  }

  // kept: the editors' texts, where the same save is shown again under
  // another number. A number the tool refuses leaves those editors as they
  // are, so that a typing slip loses no edit; a new save empties them.
  async function showSave(kept = null) {
    const typed = $('savenumber').value;
    save.number = typed.replace(kEdgeBlanks, '');
    if (save.bytes === null) return;
    const refuse = (entries, absent) => {
      $('extract').disabled = true;
      $('build').disabled = true;
      $('catalogue').hidden = true;
      $('map').hidden = true;
      if (!kept) showArmies({ files: {} }, new Map(), () => absent);
      showMessages(entries);
    };
    if (save.number === '') {
      const text = 'Type the save number to open the save.';
      refuse([{ text, kind: 'refusal' }], text);
      return;
    }
    const files = saveFiles();
    const map = await runTool(['show', save.number], files);
    if (map.exitCode === kUsageExitCode) {
      refuse([{ text: refusedNumber(typed), kind: 'refusal' }], 'The armies open when the save number is right.');
      return;
    }
    const extraction = map.exitCode === 0 ? await runTool(['extract', save.number], files) : map;
    // An extraction of a save without armies fails too; the map tells it
    // from a save that cannot be read.
    const noArmies = map.exitCode === 0 && readMap(map.stdout).validArmies === 0;
    if (extraction.exitCode !== 0 && !noArmies) {
      refuse(runMessages(extraction), 'The save could not be read: see the messages.');
      return;
    }
    save.note = extraction.files[noteName()] || null;
    showCatalogue(await runTool(['list'], files));
    $('map').hidden = false;
    showMap(map);
    showArmies(extraction, kept || new Map());
    const entries = noArmies ? [] : runMessages(extraction);
    const holdsArmies = save.armies.size > 0;
    if (!holdsArmies) {
      entries.push({ text: `${saveName()} holds no army records: there is nothing to extract or build.`, kind: 'refusal' });
    }
    showMessages(entries);
    $('extract').disabled = !holdsArmies;
    $('build').disabled = !holdsArmies;
  }

  async function openSavefile(file) {
    if (!file) return;
    if (hasEdits() && !window.confirm(`The armies hold edits that are in no save yet. Open ${file.name} all the same, and lose them?`)) {
      showMessages([{ text: `${file.name} was not opened: the edits stay as they are.`, kind: '' }]);
      return;
    }
    save.bytes = new Uint8Array(await file.arrayBuffer());
    save.fileName = file.name;
    const found = kSaveNumber.exec(file.name);
    $('savenumber').value = found ? found[1] : '';
    await showSave();
  }

  // Army files go into their editors, as from #armyfiles; any other file
  // is a savefile, opened as one chosen.
  async function openDropped(files) {
    const armyFiles = files.filter((file) => kArmyFileName.test(file.name));
    const saves = files.filter((file) => !kArmyFileName.test(file.name));
    if (saves.length > 1) {
      showMessages([{ text: 'Drop one savefile at a time; none was opened.', kind: 'refusal' }]);
      return;
    }
    if (saves.length === 1) await openSavefile(saves[0]);
    if (armyFiles.length > 0) await loadArmyFiles(armyFiles);
  }

  // --- Army files edited elsewhere -------------------------------------------

  async function loadArmyFiles(files) {
    if (save.armies.size === 0) {
      showMessages([{ text: 'Open the savefile first: army files are loaded into its armies.', kind: 'refusal' }]);
      return;
    }
    const entries = [];
    for (const file of files) {
      const found = kArmyFileNumber.exec(file.name);
      const number = found ? Number(found[1]) : 0;
      if (number < 1 || number > kEditedArmies || !save.armies.has(number)) {
        entries.push({
          text: `${file.name}: not the file of one of armies 1 to ${Math.min(kEditedArmies, save.armies.size)} of the open save; not loaded.`,
          kind: 'refusal',
        });
        continue;
      }
      fillEditor(number, new Uint8Array(await file.arrayBuffer()));
      entries.push({ text: `Loaded ${file.name} into army ${number}.`, kind: '' });
    }
    showMessages(entries);
  }

  // --- Extract and build ------------------------------------------------------

  async function extractArmies() {
    const result = await runTool(['extract', save.number], saveFiles());
    showMessages(runMessages(result));
    if (result.exitCode !== 0) return;
    const entries = Object.entries(result.files)
      .filter(([name]) => name !== saveName())
      .map(([name, bytes]) => ({ name, bytes }));
    download(`${saveName()}-armies.zip`, zipStored(entries), 'application/zip');
  }

  // The editors' texts as army files, or the refusals of texts that cannot
  // be built, one per army.
  function editedArmyFiles() {
    const files = {};
    const refusals = [];
    for (let number = 1; number <= kEditedArmies; ++number) {
      const army = save.armies.get(number);
      if (!army) continue;
      const encoded = codec.encode(editor(number).value);
      const problem = textProblem(number, encoded);
      if (problem !== '') {
        refusals.push({ number, text: problem });
        continue;
      }
      files[army.fileName] = encoded.bytes;
    }
    return { files, refusals };
  }

  // Each warning or refusal that names an army's file also stands beside
  // that army's editor.
  function noteBesideArmies(entries) {
    for (const entry of entries) {
      if (entry.kind === '') continue;
      for (const [number, army] of save.armies) {
        if (number <= kEditedArmies && entry.text.includes(army.fileName)) {
          noteArmy(number, entry.text, entry.kind);
        }
      }
    }
  }

  async function buildSave() {
    clearRunNotes();
    const edited = editedArmyFiles();
    if (edited.refusals.length > 0) {
      for (const refusal of edited.refusals) showTextProblem(refusal.number, refusal.text);
      showMessages(
        edited.refusals
          .map((refusal) => ({ text: refusal.text, kind: 'refusal' }))
          .concat([{ text: `Nothing was built.`, kind: '' }]),
      );
      return;
    }
    const result = await runTool(['build', save.number], { ...saveFiles(), ...noteFiles(), ...edited.files });
    const entries = runMessages(result);
    const built = result.exitCode === 0 ? result.files[kRebuiltSave] : undefined;
    if (built) save.note = result.files[noteName()] || save.note;
    if (!built) entries.push({ text: `${kRebuiltSave} was not built; nothing was downloaded.`, kind: '' });
    showMessages(entries);
    noteBesideArmies(entries);
    if (!built) return;
    for (const [number, army] of save.armies) {
      if (number <= kEditedArmies) army.built = editor(number).value;
    }
    // The warnings are on the page before the download asks for attention.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    download(kRebuiltSave, built, 'application/octet-stream');
  }

  // --- ZIP --------------------------------------------------------------------

  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  function dosTimeAndDate(when) {
    const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
    const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
    return [time, date];
  }

  // A ZIP archive whose entries are stored as they are: army files are
  // small, and a stored entry is the file's bytes unchanged.
  function zipStored(entries) {
    const [time, date] = dosTimeAndDate(new Date());
    const encoder = new TextEncoder();
    const locals = [];
    const centrals = [];
    let offset = 0;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32(entry.bytes);
      const size = entry.bytes.length;
      const local = new DataView(new ArrayBuffer(30));
      [
        [0, 0x04034b50, 4], [4, 20, 2], [6, 0x0800, 2], [8, 0, 2], [10, time, 2], [12, date, 2],
        [14, crc, 4], [18, size, 4], [22, size, 4], [26, name.length, 2], [28, 0, 2],
      ].forEach(([at, value, width]) => (width === 4 ? local.setUint32(at, value, true) : local.setUint16(at, value, true)));
      const central = new DataView(new ArrayBuffer(46));
      [
        [0, 0x02014b50, 4], [4, 20, 2], [6, 20, 2], [8, 0x0800, 2], [10, 0, 2], [12, time, 2], [14, date, 2],
        [16, crc, 4], [20, size, 4], [24, size, 4], [28, name.length, 2], [30, 0, 2], [32, 0, 2],
        [34, 0, 2], [36, 0, 2], [38, 0, 4], [42, offset, 4],
      ].forEach(([at, value, width]) => (width === 4 ? central.setUint32(at, value, true) : central.setUint16(at, value, true)));
      locals.push(new Uint8Array(local.buffer), name, entry.bytes);
      centrals.push(new Uint8Array(central.buffer), name);
      offset += 30 + name.length + size;
    }
    const centralSize = centrals.reduce((sum, part) => sum + part.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    [
      [0, 0x06054b50, 4], [4, 0, 2], [6, 0, 2], [8, entries.length, 2], [10, entries.length, 2],
      [12, centralSize, 4], [16, offset, 4], [20, 0, 2],
    ].forEach(([at, value, width]) => (width === 4 ? end.setUint32(at, value, true) : end.setUint16(at, value, true)));
    return new Blob([...locals, ...centrals, new Uint8Array(end.buffer)]);
  }

  // --- Start ------------------------------------------------------------------

  // Each action counts itself done in data-done when its work has ended, so
  // that a script driving the page knows when to look.
  let actionsDone = 0;
  function action(work) {
    return async (...args) => {
      try {
        await work(...args);
      } catch (error) {
        showMessages([{ text: `Something went wrong: ${error.message}`, kind: 'refusal' }]);
      } finally {
        document.body.dataset.done = String(++actionsDone);
      }
    };
  }

  // Only drops of files are the page's; text dragged into an editor goes in
  // as into any text area.
  function carriesFiles(event) {
    return Array.from(event.dataTransfer?.types ?? []).includes('Files');
  }

  function watchDrops() {
    document.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      document.body.classList.remove('dragging');
      if (!carriesFiles(event)) return;
      event.preventDefault();
      action(openDropped)(Array.from(event.dataTransfer.files));
    });
  }

  // Reads the files chosen, then empties the chooser, so that choosing the
  // same file again, changed on the disk, reads it again.
  function whenChosen(work) {
    return action(async (event) => {
      const input = event.target;
      try {
        await work(Array.from(input.files));
      } finally {
        input.value = '';
      }
    });
  }

  async function start() {
    tool = await createVortrane();
    codec = makeCodec(tool.glyphs);
    for (let number = 1; number <= kEditedArmies; ++number) watchEditor(number);
    $('savefile').addEventListener('change', whenChosen((files) => openSavefile(files[0])));
    $('savenumber').addEventListener('change', action(() => showSave(currentEdits())));
    $('armyfiles').addEventListener('change', whenChosen(loadArmyFiles));
    $('extract').addEventListener('click', action(extractArmies));
    $('build').addEventListener('click', action(buildSave));
    watchDrops();
    document.body.dataset.ready = 'true';
  }

  start().catch((error) => {
    showMessages([{ text: `The page could not start: ${error.message}`, kind: 'refusal' }]);
  });
})();

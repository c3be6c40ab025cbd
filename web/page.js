// The page: opens a savefile, shows its catalogue row and its map, puts the
// text of each of its armies into an editor, checks them as the player types,
// and extracts or builds through the program's own commands, which run in
// a worker (runs.js). Whatever comes from the save is put into the page as
// text, never as markup.
'use strict';

(function (page) {
  // A savefile's name as the game gives it, or as a browser names a second
  // download of it ("savegame (1).3", Firefox's "savegame(1).3"); the save
  // number follows the dot.
  const kSaveName = /^savegame(?: ?\(\d+\))?\.(.*)$/is;
  // What the tool names a backup of a save and a build.
  const kBackup = /^(.+?)(?:\.\d+)?\.bak$/is;
  // The names the tool gives its kept copies and its origin note.
  const kKeptCopy = /^army.-\d+\.txt(?:\.\d+)?\.bak$/is;
  const kOriginNote = /^army.-origin\.txt$/is;
  // The blanks the tool trims from both ends of a save number.
  const kEdgeBlanks = /^[ \t]+|[ \t]+$/g;
  // The exit code of a command line the tool refuses, here a save number.
  const kUsageExitCode = 2;
  const kRebuiltSave = 'savegame.x';
  // The pause in typing after which the armies are checked and kept.
  const kPauseMilliseconds = 400;
  const kMebibyte = 1 << 20;

  const { text, map, zip, state, armies, changes } = page;
  const { $, element, countOf } = page.dom;
  const { kEditedArmies, kArmyFile, editor } = armies;

  let tool = null;
  // Settles once the program has started; every action waits for it.
  let started = null;
  // The open save: the name it came under, its number, its identity
  // ({ name, size, checksum }), its bytes where it is small enough to keep
  // in the tab, the origin note of its last extraction or build or the
  // one loaded, for the runs, and the note of this tab's last build of it,
  // for the ZIP, which gives what a native build leaves beside the army
  // files. Its armies are in armies.js.
  const save = { fileName: '', number: '', identity: null, bytes: null, note: null, builtNote: null };
  // What this tab kept of a save from before a reload, waiting for it.
  let waitingEdits = null;
  let checkRun = 0;
  let checkTimer = 0;
  let building = false;
  let canBuild = false;

  // --- Page helpers -----------------------------------------------------------

  function linesOf(content) {
    const lines = content.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  function sizeText(size) {
    return size >= kMebibyte ? `${(size / kMebibyte).toFixed(1)} MiB` : countOf(size, 'byte');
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

  // --- Messages and the bar ---------------------------------------------------

  // The run's lines, or the page's own, below the armies. kind: '' for a
  // report, 'warning' or 'refusal'.
  function showMessages(entries) {
    $('messages').replaceChildren(...entries.map((entry) => element('span', entry.text, entry.kind)));
  }

  // The outcome of the last run, in the bar that stays in view.
  function showOutcome(content, kind = '') {
    const outcome = $('outcome');
    outcome.textContent = content;
    outcome.className = kind;
  }

  // The bar has room for one line; the others stand under Messages.
  function showEntries(entries) {
    const more = entries.length - 1;
    const first = entries[0].text;
    showMessages(entries);
    showOutcome(more === 0 ? first : `${first} (and ${countOf(more, 'more line')} under Messages)`, entries.some((entry) => entry.kind === 'refusal') ? 'refusal' : '');
  }

  // The run's lines in the order written; those it wrote to standard error
  // are its warnings, or, where the run failed, its refusal.
  function runMessages(result) {
    const errorLines = new Set(linesOf(result.stderr));
    const errorKind = result.exitCode === 0 ? 'warning' : 'refusal';
    return linesOf(result.console).map((line) => ({ text: line, kind: errorLines.has(line) ? errorKind : '' }));
  }

  // The findings of check --json that are warnings (the manual's list);
  // the others are refusals, but for a read-back of an army, which warns.
  const kWarningKinds = new Set(['many-tags', 'origin-other-save', 'origin-changed', 'tabs', 'line-ends', 'lone-cr', 'utf-8', 'ansi']);

  function isWarning(line) {
    return kWarningKinds.has(line.kind) || (line.kind === 'read-back' && line.army !== null);
  }

  // The lines of a run of check --json, each with its kind as `finding`
  // and its army (null for the savefile); a run that gave no document, as
  // one that failed to start, gives its lines as they stand.
  function checkEntries(result) {
    let document;
    try {
      document = JSON.parse(result.stdout);
    } catch {
      return runMessages(result);
    }
    return document.lines.map((line) => ({ text: line.message, kind: isWarning(line) ? 'warning' : 'refusal', finding: line.kind, army: line.army }));
  }

  // Names the work the player waits for in the bar while it lasts.
  async function withProgress(label, work) {
    if (!label) return work();
    const progress = $('progress');
    progress.hidden = false;
    $('progress-text').textContent = label;
    try {
      return await work();
    } finally {
      progress.hidden = true;
    }
  }

  // A run of the program on the open save; `busy` names it in the bar.
  async function runTool(args, files = {}, busy = '') {
    try {
      return await withProgress(busy, () => tool.run(args, files, saveName()));
    } catch (error) {
      const line = `The program failed to run: ${error.message}`;
      return { exitCode: -1, stdout: '', stderr: line, console: line, files: {} };
    }
  }

  // What the bar offers: a build, the ZIP, and, where no build is
  // offered, why.
  function setOffers(buildable, zipOffered, reason) {
    canBuild = buildable;
    $('build').disabled = building || !buildable;
    $('extract').disabled = !zipOffered;
    $('build-reason').textContent = buildable ? '' : reason;
  }

  // --- Catalogue and map ------------------------------------------------------

  function showCatalogue(result) {
    const rows = result.exitCode === 0 ? JSON.parse(result.stdout) : [];
    const row = rows.find((entry) => entry.savefile === saveName());
    $('catalogue').hidden = !row;
    if (!row) return;
    $('catalogue-name').textContent = row.savefile;
    $('catalogue-mission').textContent = row.mission;
    $('catalogue-money').textContent = row.money.toLocaleString('en');
  }

  function showMap(shown, asText) {
    $('map').hidden = false;
    $('map-text').textContent = asText.console;
    map.drawMap($('map-picture'), $('map-detail'), shown);
    const picture = $('map-picture');
    picture.classList.toggle('scrolls', picture.scrollWidth > picture.clientWidth);
  }

  // A revert takes away all the edits of an army at once, so it asks
  // first, although an undo brings them back.
  function revertArmy(number) {
    const edited = number in armies.editsInProgress();
    if (edited && !window.confirm(`Put army ${number} back as the save holds it? Undo in its editor brings the edits back.`)) return;
    armies.revert(number);
    armiesChanged();
  }

  // --- Checks as the player types -------------------------------------------

  // After a pause in typing the armies are checked and kept in the tab.
  // data-pending and data-checked name the last check asked for and the
  // last done, so that a script driving the page knows when to look.
  function armiesChanged() {
    clearTimeout(checkTimer);
    const run = ++checkRun;
    document.body.dataset.pending = String(run);
    checkTimer = setTimeout(async () => {
      try {
        await checkArmies(run);
      } finally {
        if (run === checkRun) document.body.dataset.checked = String(run);
      }
    }, kPauseMilliseconds);
  }

  function noteFiles() {
    return save.note ? { [noteName()]: save.note } : {};
  }

  // One check --json finds a refusal of each army file and the warnings of
  // the others. An army that cannot be written is checked as extracted, so
  // that what the tool says of the others still stands beside them.
  async function checkArmies(run) {
    keepEdits();
    if (armies.all.size === 0) return;
    const edited = armies.editedFiles();
    const files = { ...noteFiles(), ...edited.files };
    for (const { number } of edited.problems) files[armies.all.get(number).fileName] = armies.all.get(number).extracted;
    const result = await runTool(['check', '--json', save.number], files);
    if (run !== checkRun || building) return;
    const passed = result.exitCode === 0;
    const entries = checkEntries(result);
    armies.clearRunNotes();
    const rest = armies.noteBeside(entries);
    const refusal = entries.find((entry) => entry.kind === 'refusal');
    if (edited.problems.length > 0) {
      setOffers(false, false, `Army ${edited.problems[0].number} cannot be written as it stands, so neither a build nor the ZIP is offered: see beside it.`);
    } else {
      setOffers(passed && !refusal, true, refusal ? refusal.text : rest.pop()?.text ?? 'The armies cannot be built.');
    }
    await showChanges(run);
  }

  // --- Changes ----------------------------------------------------------------

  // The Changes views that are open show the program's diff of the
  // editors' texts. A character an army cannot hold stands in as other
  // bytes, and its line shows as the editor holds it, marked; an army too
  // long for its record stands there as extracted, so that the others
  // still show theirs.
  async function showChanges(run = checkRun) {
    const open = armies.editedNumbers().filter((number) => changes.isOpen(number));
    if (open.length === 0) return;
    const edited = armies.editedFiles();
    const files = { ...noteFiles(), ...edited.files };
    const unwritable = new Map();
    const tooLong = new Set();
    for (const { number } of edited.problems) {
      const army = armies.all.get(number);
      const filed = armies.filedForChanges(number);
      if (filed.bytes.length > armies.kMaxArmyLength) {
        files[army.fileName] = army.extracted;
        tooLong.add(number);
        continue;
      }
      files[army.fileName] = filed.bytes;
      const lines = editor(number).value.split('\n');
      unwritable.set(number, new Map(filed.lines.map((line) => [line, lines[line - 1].replace(/\u21B5$/, '')])));
    }
    const result = await runTool(['diff', '--color=never', save.number], files);
    if (run !== checkRun) return;
    const parts = changes.sections(result.stdout);
    const trouble = result.exitCode > 1 ? linesOf(result.stderr).pop() : null;
    for (const number of open) {
      const unwritten = tooLong.has(number) ? 'The changes show once the army can be written: see beside it.' : null;
      changes.show(number, trouble ?? unwritten ?? parts.get(armies.all.get(number).fileName) ?? [], unwritable.get(number));
    }
  }

  // --- Edits kept in the tab --------------------------------------------------

  // What this tab kept of a save from before a reload stands in the tab's
  // record until it is put back or forgotten; the open save's own state
  // does not replace it.
  function keepEdits() {
    if (!save.identity || waitingEdits) return;
    state.keep(sessionStorage, {
      identity: save.identity,
      number: save.number,
      save: save.bytes,
      note: save.note,
      builtNote: save.builtNote,
      edits: armies.editsInProgress(),
      built: armies.builtTexts(),
    });
  }

  // Puts back what this tab kept of the open save: the edits, where it
  // kept any, from where undo starts again, and the notes and the texts
  // of the last build.
  function putBackEdits(kept) {
    for (const [number, edit] of kept.edits) {
      if (armies.editedNumbers().includes(number)) armies.fill(number, edit.base, edit.text);
    }
    armies.markBuilt(kept.built);
    if (kept.note) save.note = kept.note;
    save.builtNote = kept.builtNote;
    waitingEdits = null;
    offerKeptEdits();
    if (kept.edits.size > 0) showOutcome(`Put back the edits of ${saveName()} that this tab kept.`);
    armiesChanged();
  }

  function forgetKeptEdits() {
    waitingEdits = null;
    state.forget(sessionStorage);
    offerKeptEdits();
    showOutcome('The edits this tab kept are forgotten.');
    keepEdits();
  }

  // Offers the edits kept from before a reload once their save is open,
  // and until then says which save they wait for. A save kept without
  // edits takes back what was kept of it at once, and another save opened
  // in its place leaves nothing to wait for.
  function offerKeptEdits() {
    const kept = waitingEdits;
    const ready = !!kept && state.sameSave(kept.identity, save.identity);
    if (kept && kept.edits.size === 0 && save.identity) {
      waitingEdits = null;
      if (ready) putBackEdits(kept);
      else keepEdits();
    }
    $('restore').hidden = !waitingEdits;
    if (!waitingEdits) return;
    const name = kept.identity.name;
    const edits = kept.edits.size > 0;
    const which = `edits of ${countOf(kept.edits.size, 'army', 'armies')} of ${name}`;
    $('restore-button').hidden = !ready;
    $('restore-forget').hidden = !edits;
    $('restore-text').textContent = !edits
      ? `This tab had ${name} open before it was reloaded: open ${name} again to go on.`
      : ready
        ? `This tab kept ${which} from before it was reloaded.`
        : `This tab kept ${which} from before it was reloaded: open ${name} again to put them back.`;
  }

  // --- Opening a save ---------------------------------------------------------

  // The copy in the run's directory is named as the tool names the save it
  // opens: by the number without the blanks around it.
  function saveName() {
    return `savegame.${save.number}`;
  }

  function noteName() {
    return `army${save.number[0]}-origin.txt`;
  }

  // The save number a file's name gives, or '' for a name that gives none.
  function numberInName(name) {
    return kSaveName.exec(name)?.[1] ?? '';
  }

  // Why the number typed, or the one the file's name gave, opens no save;
  // a backup and a build are named for what they are.
  function refusedNumber(typed) {
    const rule =
      'a save number is digits, such as 3 or -12, or $ and hexadecimal digits, such as $1F, with an optional sign';
    const shown = typed.replace(kEdgeBlanks, '');
    const advice = 'Type the number of this save under Save number.';
    if (!save.fileName || numberInName(save.fileName) !== typed) return `\u201C${shown}\u201D is not a save number: ${rule}.`;
    const backup = kBackup.exec(shown);
    if (backup) return `${save.fileName} is a backup of savegame.${backup[1]}, kept when another save was put in its place. ${advice}`;
    if (shown.toLowerCase() === 'x') {
      return `${save.fileName} is a build, made from army files to be copied over a save, not a save the game wrote. ${advice}`;
    }
    return `The name ${save.fileName} gives no save number (\u201C${shown}\u201D is not one): ${rule}. ${advice}`;
  }

  function refuseSave(entries, absent, keepEditors) {
    $('catalogue').hidden = true;
    $('map').hidden = true;
    setOffers(false, false, 'Open a save that can be read first.');
    if (!keepEditors) {
      armies.show({ files: {} });
      for (const box of document.querySelectorAll('#editors .army-status')) box.textContent = absent;
    }
    showMessages(entries);
    showOutcome(entries[entries.length - 1].text, 'refusal');
  }

  // Shows the save under the number typed. A number the tool refuses
  // leaves the editors as they are, so that a typing slip loses no edit.
  async function showSave(keepEditors) {
    const typed = $('savenumber').value;
    const number = typed.replace(kEdgeBlanks, '');
    // The note of a build holds the name of the save it was built for.
    if (number !== save.number) save.builtNote = null;
    save.number = number;
    if (!save.identity) return;
    const kept = keepEditors ? new Map([...armies.all].map(([number]) => [number, editor(number).value])) : null;
    if (save.number === '') {
      const line = 'Type the save number to open the save.';
      refuseSave([{ text: line, kind: 'refusal' }], line, keepEditors);
      return;
    }
    const busy = `Opening ${saveName()}, ${sizeText(save.identity.size)}\u2026`;
    const shown = await runTool(['show', '--json', save.number], {}, busy);
    if (shown.exitCode === kUsageExitCode) {
      refuseSave([{ text: refusedNumber(typed), kind: 'refusal' }], 'The armies open when the save number is right.', keepEditors);
      return;
    }
    const facts = shown.exitCode === 0 ? JSON.parse(shown.stdout) : null;
    const noArmies = facts !== null && facts.head === null;
    const extraction = facts && !noArmies ? await runTool(['extract', save.number], {}, busy) : shown;
    if (extraction.exitCode !== 0 && !noArmies) {
      refuseSave(runMessages(extraction), 'The save could not be read: see the messages.', false);
      return;
    }
    save.note = extraction.files[noteName()] || null;
    showCatalogue(await runTool(['list', '--json'], {}, busy));
    showMap(facts, await runTool(['show', save.number], {}, busy));
    armies.show(noArmies ? { files: {} } : extraction);
    for (const [number, shownText] of kept ?? []) {
      if (armies.all.has(number)) armies.fill(number, armies.all.get(number).extracted, shownText);
    }
    const holdsArmies = armies.all.size > 0;
    const renamed = save.fileName.toLowerCase() === saveName().toLowerCase() ? saveName() : `${save.fileName} as ${saveName()}`;
    const opened = holdsArmies
      ? `Opened ${renamed}: ${countOf(armies.all.size, 'army', 'armies')}, ${sizeText(facts.size)}.`
      : `${saveName()} holds no army records: there is nothing to extract or build.`;
    showMessages([{ text: opened, kind: holdsArmies ? '' : 'refusal' }]);
    showOutcome(opened, holdsArmies ? '' : 'refusal');
    setOffers(false, holdsArmies, holdsArmies ? 'Checking the armies\u2026' : 'There is no army to build.');
    offerKeptEdits();
    if (holdsArmies) armiesChanged();
  }

  // Hands the save, a File or bytes, to the worker, which keeps it for
  // the runs; the page keeps a copy only of a save small enough for the
  // tab's storage.
  async function takeSave(fileName, source, number) {
    const size = source.length ?? source.size;
    const small = size <= state.kMaxKeptSave;
    save.bytes = !small ? null : source instanceof Uint8Array ? source.slice() : new Uint8Array(await source.arrayBuffer());
    save.fileName = fileName;
    save.builtNote = null;
    const opened = await withProgress(`Reading ${fileName}, ${sizeText(size)}\u2026`, () => tool.open(source));
    save.identity = { name: fileName, size: opened.size, checksum: opened.checksum };
    $('savenumber').value = number;
    await showSave(false);
  }

  // Whether the save was opened; `turnedDown` is the line where the
  // player keeps the edits instead.
  async function openSavefile(file, turnedDown = `${file?.name} was not opened: the edits stay as they are.`) {
    if (!file) return false;
    if (armies.hasEdits() && !window.confirm(`The armies hold edits that are in no save yet. Open ${file.name} all the same, and lose them?`)) {
      showEntries([{ text: turnedDown, kind: '' }]);
      return false;
    }
    if (!waitingEdits) state.forget(sessionStorage);
    await takeSave(file.name, file, numberInName(file.name));
    return true;
  }

  // --- Files dropped or chosen ------------------------------------------------

  // What a file is by its name: a savefile, the file of an army, the
  // origin note, or another of the tool's files, which no editor shows.
  function kindOf(name) {
    const army = kArmyFile.exec(name);
    if (army) return { kind: 'army', saveCharacter: army[1], number: Number(army[2]) };
    if (kKeptCopy.test(name)) return { kind: 'unused', why: 'a copy the tool kept of an army file' };
    if (kOriginNote.test(name)) return { kind: 'note' };
    if (kSaveName.test(name)) return { kind: 'save' };
    return { kind: 'unknown' };
  }

  async function openFiles(files) {
    const saves = files.filter((file) => kindOf(file.name).kind === 'save');
    if (saves.length > 1) {
      showEntries([{ text: 'Drop one savefile at a time; none was opened.', kind: 'refusal' }]);
      return;
    }
    // The files of a drop go with its save: where the save is turned
    // down, so is the rest.
    const turnedDown = `${saves[0]?.name} was not opened; nothing of the drop was loaded.`;
    if (saves.length === 1 && !(await openSavefile(saves[0], turnedDown))) return;
    const entries = [];
    for (const file of files) {
      const found = kindOf(file.name);
      if (found.kind === 'save') continue;
      entries.push(await takeFile(file, found));
    }
    if (entries.length > 0) {
      showEntries(entries);
      armiesChanged();
    }
  }

  async function takeFile(file, found) {
    const refused = (line) => ({ text: `${file.name}: ${line}`, kind: 'refusal' });
    if (found.kind === 'unknown') return refused('not named as a savefile (savegame.N) or as an army file (armyN-K.txt); not opened.');
    if (found.kind === 'unused') return refused(`${found.why}; not used in the editors.`);
    if (armies.all.size === 0) return refused('open the savefile first: army files are loaded into its armies.');
    if (found.kind === 'note') {
      save.note = new Uint8Array(await file.arrayBuffer());
      return { text: `${file.name}: the note of where the army files came from, kept for the builds.`, kind: '' };
    }
    if (!armies.all.has(found.number)) return refused(`the open save holds no army ${found.number}; not loaded.`);
    const ours = save.number[0];
    if (found.saveCharacter.toLowerCase() !== ours.toLowerCase() &&
        !window.confirm(`${file.name} is named after save ${found.saveCharacter}, and the open save is ${saveName()}. Load it into army ${found.number} all the same?`)) {
      return { text: `${file.name} was not loaded.`, kind: '' };
    }
    armies.load(found.number, new Uint8Array(await file.arrayBuffer()));
    return { text: `Loaded ${file.name} into army ${found.number}.`, kind: '' };
  }

  // --- Extract and build ------------------------------------------------------

  // An army that cannot be written stops the work: nothing is `what`
  // ('built', 'downloaded'), and the problems stand beside their armies.
  function stoppedByProblems(problems, what) {
    if (problems.length === 0) return false;
    for (const problem of problems) armies.showTextProblem(problem.number, problem.text);
    showMessages(problems.map((problem) => ({ text: problem.text, kind: 'refusal' })));
    showOutcome(`Nothing was ${what}: see beside the armies.`, 'refusal');
    return true;
  }

  // Puts the editors' army files over those extracted; the names of those
  // that differ.
  function putEditedOver(files, edited) {
    const changed = Object.keys(edited).filter((file) => file in files && !text.sameBytes(edited[file], files[file]));
    for (const file of changed) files[file] = edited[file];
    return changed;
  }

  // The army files as they stand in the editors, under the names and with
  // the note the extraction gives them.
  async function extractArmies() {
    const edited = armies.editedFiles();
    if (stoppedByProblems(edited.problems, 'downloaded')) return;
    const result = await runTool(['extract', save.number], {}, `Extracting the armies of ${saveName()}\u2026`);
    const entries = runMessages(result).filter((entry) => entry.kind !== '');
    if (result.exitCode !== 0) {
      showMessages(entries);
      showOutcome(entries[entries.length - 1]?.text || 'The extraction failed.', 'refusal');
      return;
    }
    if (save.builtNote) result.files[noteName()] = save.builtNote;
    const changed = putEditedOver(result.files, edited.files);
    const names = Object.keys(result.files).sort();
    const name = `${saveName()}-armies.zip`;
    const armyFiles = names.filter((file) => kArmyFile.test(file));
    const which = `${countOf(armyFiles.length, 'army file')} (${armyFiles[0]} to ${armyFiles[armyFiles.length - 1]})`;
    const how = changed.length === 0 ? 'none of them edited' : `${changed.length} of them edited`;
    const line = `Downloaded ${name}: ${which}, ${how}, and the note ${noteName()}; unpack it beside ${saveName()}.`;
    showMessages([...entries, { text: line, kind: '' }]);
    showOutcome(line);
    download(name, zip.zipStored(names.map((file) => ({ name: file, bytes: result.files[file] }))), 'application/zip');
  }

  async function buildSave() {
    if (building) return;
    building = true;
    $('build').disabled = true;
    try {
      await buildOnce();
    } finally {
      building = false;
      $('build').disabled = !canBuild;
      // A check asked for during the build gave way to it, and the build
      // may have changed the origin note.
      armiesChanged();
    }
  }

  async function buildOnce() {
    armies.clearRunNotes();
    const edited = armies.editedFiles();
    const given = armies.shownTexts();
    if (stoppedByProblems(edited.problems, 'built')) return;
    const result = await runTool(['build', save.number], { ...noteFiles(), ...edited.files }, `Building ${kRebuiltSave}\u2026`);
    const entries = runMessages(result);
    const built = result.exitCode === 0 ? result.files[kRebuiltSave] : undefined;
    const builtSize = built?.length ?? built?.size;
    showMessages(entries);
    const rest = armies.noteBeside(entries);
    if (!built) {
      showOutcome(`${kRebuiltSave} was not built: ${rest.filter((entry) => entry.kind === 'refusal').pop()?.text || 'see beside the armies.'}`, 'refusal');
      return;
    }
    save.note = result.files[noteName()] || save.note;
    save.builtNote = result.files[noteName()] || null;
    armies.markBuilt(given);
    const warned = entries.some((entry) => entry.kind === 'warning');
    showOutcome(
      `Built ${kRebuiltSave}, ${countOf(builtSize, 'byte')}: copy it over ${saveName()}, and keep a backup.${warned ? ' Read the warnings beside the armies first.' : ''}`,
      warned ? 'warning' : '',
    );
    // The warnings are on the page before the download asks for attention.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    download(kRebuiltSave, built, 'application/octet-stream');
  }

  // --- Start ------------------------------------------------------------------

  // Each action waits for the program to start, and counts itself done in
  // data-done when its work has ended, so that a script driving the page
  // knows when to look.
  let actionsDone = 0;
  function action(work) {
    return async (...args) => {
      try {
        await started;
        await work(...args);
      } catch (error) {
        showMessages([{ text: `Something went wrong: ${error.message}`, kind: 'refusal' }]);
        showOutcome(`Something went wrong: ${error.message}`, 'refusal');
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
      action(openFiles)(Array.from(event.dataTransfer.files));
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

  // The editors of armies 1 to 4, which stand before any save is open;
  // those of a save's further armies come with it.
  function makeEditors() {
    armies.setHandlers({
      edited: armiesChanged,
      revert: revertArmy,
      changesOpened: action(() => showChanges()),
      repaired: showEntries,
    });
    for (let number = 1; number <= kEditedArmies; ++number) armies.makeBox(number);
  }

  // A save kept whole in the tab opens again with its edits; otherwise
  // the edits wait for the player to open their save.
  async function recallSession() {
    const kept = state.recall(sessionStorage);
    if (!kept) return;
    waitingEdits = kept;
    if (!kept.save) {
      offerKeptEdits();
      return;
    }
    await takeSave(kept.identity.name, kept.save, kept.number);
    if (waitingEdits === kept) putBackEdits(kept);
  }

  // The bar's height, for the scroll padding (style.css) that keeps what
  // Tab or the caret brings into view clear of the bar.
  function watchBarHeight() {
    const bar = $('bar');
    const root = document.documentElement;
    new ResizeObserver(() => root.style.setProperty('--bar-height', `${bar.offsetHeight}px`)).observe(bar);
  }

  // Everything the player may use is watched at once, and waits for the
  // program; a savefile chosen before this script ran, which no one heard
  // being chosen, is opened once it has started.
  function start() {
    const chosenEarly = $('savefile').files.length > 0;
    makeEditors();
    const chooseSave = whenChosen((files) => openSavefile(files[0]));
    $('savefile').addEventListener('change', chooseSave);
    $('savenumber').addEventListener('change', action(() => showSave(true)));
    $('armyfiles').addEventListener('change', whenChosen(openFiles));
    $('extract').addEventListener('click', action(extractArmies));
    $('build').addEventListener('click', action(buildSave));
    $('restore-button').addEventListener('click', () => putBackEdits(waitingEdits));
    $('restore-forget').addEventListener('click', forgetKeptEdits);
    // A reload within the pause in typing would lose what the pause holds back.
    window.addEventListener('pagehide', keepEdits);
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') keepEdits();
    });
    watchDrops();
    watchBarHeight();
    started = (async () => {
      tool = page.runs.startTool();
      armies.setCodec(text.makeCodec(await tool.glyphs()));
      await recallSession();
    })();
    started.then(
      () => {
        document.body.dataset.ready = 'true';
      },
      (error) => showMessages([{ text: `The page could not start: ${error.message}`, kind: 'refusal' }]),
    );
    if (chosenEarly) chooseSave({ target: $('savefile') });
  }

  start();
})((globalThis.vortranePage ??= {}));

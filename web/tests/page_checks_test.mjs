// What the page says beside each army: the build's warnings, the files
// an editor saved in another encoding, the texts it cannot build, the
// army's changes as the program's diff, and the repairs in one click.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  assertBuildsAsNative,
  asText,
  buildOffered,
  chooseFromKeyboard,
  dropFiles,
  editorTexts,
  messageLines,
  notesOf,
  openPage,
  openSave,
  placeCaret,
  press,
  pressKeys,
  sampleArmies,
  sampleArmy,
  sampleSave,
  settle,
  shownState,
  undoPresses,
  waitForDownload,
} from './browser.mjs';
import { runNative, scratchDir } from './native.mjs';
import { arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

describe('feedback in view', () => {
  test('shows each warning beside its army as soon as the files are loaded, and still builds', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const dir = scratchDir();
    const expanded = bytes(asText(sampleArmies['army3-1.txt']).replace(/\t/g, '    '));
    const unixLines = bytes(asText(sampleArmies['army3-2.txt']).replace(/\r\n/g, '\n'));
    // Notepad's ANSI ä, E4, which the page shows as code page 437's Σ.
    const ansi = bytes(sampleArmies['army3-3.txt'], 'Unit=M\xe4nner\t5\t50\r\n');
    writeFileSync(join(dir, 'army3-1.txt'), expanded);
    writeFileSync(join(dir, 'army3-2.txt'), unixLines);
    writeFileSync(join(dir, 'army3-3.txt'), ansi);
    await chooseFromKeyboard(tab, 'armyfiles', ['army3-1.txt', 'army3-2.txt', 'army3-3.txt'].map((name) => join(dir, name)));
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-1.txt': expanded, 'army3-2.txt': unixLines, 'army3-3.txt': ansi };
    const besideArmies = (stderr) => {
      const warnings = stderr.trim().split('\n');
      return [1, 2, 3, 4].map((n) => warnings.filter((line) => line.includes(`army3-${n}.txt`)).join(''));
    };
    const checked = besideArmies(runNative(['check', '3'], files).stderr);
    assert.ok(checked.slice(0, 3).every((note) => note !== ''), 'a warning for each of the edited armies');
    assert.deepEqual(await notesOf(tab.page), checked, 'before any build');
    assert.ok(await buildOffered(tab.page), 'warnings leave the build offered');

    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const native = runNative(['build', '3'], files);
    assert.deepEqual(built, native.files['savegame.x']);
    assert.deepEqual(await notesOf(tab.page), besideArmies(native.stderr), 'after the build');
    await tab.finish();
  });

  test('offers no build for a save of three armies, and names the reason beside the button', async () => {
    const three = arrangedSave(head('Three of four', 10), dosArmies(3), 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.7', three);
    assert.equal(await tab.page.$eval('#army-4', (box) => box.disabled), true);
    const native = runNative(['build', '7'], runNative(['extract', '7'], { 'savegame.7': three }).files);
    assert.notEqual(native.exitCode, 0);
    const state = await shownState(tab.page);
    assert.ok(!state.buildOffered && state.extractOffered);
    assert.equal(state.buildReason, native.stderr.trim().split('\n').pop());
    await tab.finish();
  });

  test('names an army file of UTF-8, a byte order mark or UTF-16 when it is loaded, and offers no build', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const utf8 = bytes(sampleArmies['army3-1.txt'], Buffer.from('Unit=M\u00E4nner\t5\t50\r\n', 'utf8'));
    const bom = bytes([0xef, 0xbb, 0xbf], sampleArmies['army3-2.txt']);
    const utf16 = bytes([0xff, 0xfe], Buffer.from(asText(sampleArmies['army3-3.txt']), 'utf16le'));
    const dropped = [['army3-1.txt', utf8], ['army3-2.txt', bom], ['army3-3.txt', utf16]];
    await dropFiles(tab, 'body', dropped.map(([name, content]) => ({ name, content })));
    const state = await shownState(tab.page);
    assert.match(state.notes[0], /army3-1\.txt holds letters saved as UTF-8/);
    assert.match(state.notes[1], /army3-2\.txt: an editor put a byte order mark in front of the text/);
    assert.match(state.notes[2], /army3-3\.txt: an editor saved the text as UTF-16/);
    assert.ok(!state.buildOffered);
    assert.notEqual(state.buildReason, '');
    await tab.finish();
  });

  test('says what the page wrote of letters that look alike or mean other things elsewhere', async () => {
    const typedLetters = /The page wrote these letters in code page 437, as they were typed/;
    const windowsLetters = /army3-2\.txt holds letters saved in Windows' ANSI code page/;
    const noBreakSpace = /Army 2, line 3: a no-break space \(byte FF\) looks like a blank/;
    // \xEA is \u03A9 in code page 437, a letter of Windows' too.
    const loaded = bytes(sampleArmies['army3-2.txt'], 'Unit=L\xEAs\r\n');
    const cases = [
      { what: 'letters typed', typed: 'Unit=L\u03A9s \u00B1\u00F7\u221A\u03B1\u03A3', notes: [windowsLetters, typedLetters] },
      { what: 'letters in a file loaded', file: loaded, notes: [windowsLetters], absent: [typedLetters] },
      { what: 'a no-break space pasted', pasted: 'Gold=\u00A01', line: 3, notes: [noBreakSpace] },
    ];
    for (const { what, typed, file, pasted, notes, absent = [] } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      if (file) await dropFiles(tab, 'body', [{ name: 'army3-2.txt', content: file }]);
      await tab.page.$eval('#army-2', (box, added) => {
        box.value = box.value.split('\n').toSpliced(2, 0, added).join('\n');
        box.dispatchEvent(new Event('input'));
      }, typed ?? pasted ?? 'Gold=1');
      await settle(tab.page);
      const shown = (await notesOf(tab.page))[1];
      for (const note of notes) assert.match(shown, note, what);
      for (const note of absent) assert.doesNotMatch(shown, note, what);
      // Only a file loaded was saved in another code page, and can be converted.
      const buttons = await tab.page.$$eval('#army-2-notes button', (found) => found.map((button) => button.textContent));
      assert.deepEqual(buttons, file ? ["Convert the changed lines from Windows' ANSI code page"] : [], what);
      await tab.finish();
    }
  });

  test("shows an army's changes as the program's diff, kept up with the typing", async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const diffOf = (page, number) => page.$$eval(`#army-${number}-diff span`, (lines) => lines.map((line) => line.textContent));
    const nativePart = (edited) => {
      const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-2.txt': edited };
      const lines = runNative(['diff', '--color=never', '3'], files).stdout.split('\n');
      const start = lines.indexOf('--- savegame.3 army 2');
      const end = lines.findIndex((line, at) => at > start + 1 && line.startsWith('--- savegame.3 army '));
      return lines.slice(start, end < 0 ? lines.length - 1 : end);
    };
    await placeCaret(tab.page, 2, 'Home');
    for (const key of ['ArrowDown', 'ArrowDown', 'End']) await tab.page.keyboard.press(key);
    await tab.page.keyboard.type(' the Bold');
    await settle(tab.page);
    for (const number of [1, 2]) await tab.done(() => tab.page.click(`#army-${number}-changes summary`));
    assert.deepEqual(await diffOf(tab.page, 2), nativePart(sampleArmy(2, 'Hedda', 'Hedda the Bold')));
    assert.deepEqual(await diffOf(tab.page, 1), ['No changes: this is the army as the save holds it.']);
    await tab.page.focus('#army-2');
    await tab.page.keyboard.press('Enter');
    await tab.page.keyboard.type('Gold=4');
    await settle(tab.page);
    assert.deepEqual(await diffOf(tab.page, 2), nativePart(sampleArmy(2, 'Hedda', 'Hedda the Bold\r\nGold=4')));
    await tab.finish();
  });

  test('shows a text it cannot build beside its army, announced, and clears it once mended', async () => {
    const cases = [
      {
        what: 'a character outside code page 437',
        spoil: (page) => page.keyboard.type('\u20AC'),
        mend: (page) => page.keyboard.press('Backspace'),
        note: /^Army 2, line 2: \u201C\u20AC\u201D \(U\+20AC\) is not a character of code page 437/,
      },
      {
        what: 'an army too long for its record',
        spoil: (page) => page.keyboard.sendCharacter('A'.repeat(70000)),
        mend: (page) => page.keyboard.down('Control').then(() => page.keyboard.press('KeyZ')).then(() => page.keyboard.up('Control')),
        note: /^Army 2 is longer than an army record holds, 65,535 bytes/,
      },
    ];
    for (const { what, spoil, mend, note } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 2, 'Home');
      await tab.page.keyboard.press('ArrowDown');
      await spoil(tab.page);
      await settle(tab.page);
      const notes = async () =>
        tab.page.$$eval('#army-2-notes li', (items) =>
          items.map((item) => ({ text: item.textContent, refusal: item.classList.contains('refusal'), live: item.closest('[aria-live]') !== null })),
        );
      const before = await notes();
      assert.equal(before.length, 1, what);
      assert.match(before[0].text, note, what);
      assert.ok(before[0].refusal && before[0].live, `${what}: a refusal, announced`);
      assert.ok(!(await buildOffered(tab.page)), `${what}: no build offered`);
      await mend(tab.page);
      await settle(tab.page);
      assert.deepEqual(await notes(), [], `${what}, once mended`);
      assert.ok(await buildOffered(tab.page), `${what}: the build offered again`);
      await tab.finish();
    }
  });

  test('offers no ZIP while an army holds a character it cannot write, and marks that line under Changes', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 2, 'Home');
    await pressKeys(tab.page, ['ArrowDown', 'End']);
    await tab.page.keyboard.type('\u20AC');
    await settle(tab.page);
    const state = await shownState(tab.page);
    assert.ok(!state.extractOffered && !state.buildOffered);
    assert.equal(state.buildReason, 'Army 2 cannot be written as it stands, so neither a build nor the ZIP is offered: see beside it.');
    await tab.done(() => tab.page.click('#army-2-changes summary'));
    const diff = () => tab.page.$$eval('#army-2-diff > span', (lines) => lines.map((line) => [line.className, line.textContent]));
    assert.deepEqual(await diff(), [
      ['header', '--- savegame.3 army 2'],
      ['header', '+++ army3-2.txt'],
      ['hunk', '@@ -1,4 +1,4 @@'],
      ['', ' [MERCANARIES]'],
      ['removed', '-Name=Black Avengers'],
      ['added unwritable', '+Name=Black Avengers\u20AC \u2190 a character the army cannot hold'],
      ['', ' Leader=Hedda'],
      ['', ' Unit=Knights\t6\t95'],
    ]);
    await tab.page.focus('#army-2');
    await tab.page.keyboard.press('Backspace');
    await settle(tab.page);
    assert.ok((await shownState(tab.page)).extractOffered, 'the ZIP offered again');
    assert.deepEqual(await diff(), [['', 'No changes: this is the army as the save holds it.']]);
    await tab.finish();
  });
});

describe('repairs in one click', () => {
  // Army 1 holds code page 437's ä (84) on its second line and the signs
  // ├ñ (C3 A4), which look like UTF-8, on its third.
  const army = '[MERCANARIES]\r\nName=M\x84nner\r\nMotto=\xC3\xA4\r\nGold=5\r\n';
  const save = arrangedSave(head('Repairs', 1), [bytes(army), ...dosArmies(3)], 'TAIL');
  const utf8 = (shown) => Buffer.from(shown, 'utf8').toString('latin1');
  const cases = [
    {
      // An editor opened it as UTF-8: the lone 84 became U+FFFD, and ├ñ,
      // read as ä, stayed C3 A4; then a line was added.
      from: 'UTF-8',
      file: `[MERCANARIES]\r\nName=M${utf8('\uFFFD')}nner\r\nMotto=\xC3\xA4\r\nGold=5\r\nUnit=J${utf8('ä')}ger ${utf8('€')}\r\n`,
      repaired: `[MERCANARIES]\r\nName=M${utf8('\uFFFD')}nner\r\nMotto=\xC3\xA4\r\nGold=5\r\nUnit=J\x84ger ${utf8('€')}\r\n`,
      lines: [
        /^Converted 1 line of army 1 from UTF-8 into code page 437\.$/,
        /^Army 1, line 2: \u201C\uFFFD\u201D \(U\+FFFD\) stands where the editor that saved the file lost a letter it could not read: type that letter again\.$/,
        /^Army 1, line 5: \u201C\u20AC\u201D \(U\+20AC\) is not a character of code page 437, so it stays as the file had it: change it before building\.$/,
      ],
    },
    {
      // Notepad kept the 84 it read as „, and wrote ä as E4 and € as 80 on
      // the line added.
      from: "Windows' ANSI code page",
      file: `${army}Unit=J\xE4ger 5\x80\r\n`,
      repaired: `${army}Unit=J\x84ger 5\x80\r\n`,
      lines: [/^Converted 1 line of army 1 from Windows' ANSI code page into code page 437\.$/, /^Army 1, line 5: \u201C\u20AC\u201D \(U\+20AC\) is not a character/],
    },
  ];
  test('convert the changed lines of a file loaded, as one undo step, and the warning goes', async () => {
    for (const { from, file, repaired, lines } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', save);
      await dropFiles(tab, 'body', [{ name: 'army3-1.txt', content: bytes(file) }]);
      const loaded = (await editorTexts(tab.page))[0];
      const button = await tab.page.$('#army-1-notes li.warning button');
      assert.equal(await button?.evaluate((shown) => shown.textContent), `Convert the changed lines from ${from}`, from);
      await button.click();
      await settle(tab.page);
      const shown = await shownState(tab.page);
      assert.equal(shown.notes[0], '', `${from}: the warning is gone`);
      const said = (await messageLines(tab.page)).reports.concat((await messageLines(tab.page)).warnings);
      assert.equal(said.length, lines.length, said.join('\n'));
      lines.forEach((line, at) => assert.match(said[at], line, from));
      assert.match(shown.outcome, new RegExp(`^Converted 1 line .* \\(and ${lines.length - 1} more lines? under Messages\\)$`), from);
      const converted = (await editorTexts(tab.page))[0];
      await tab.page.focus('#army-1');
      await undoPresses(tab.page, 'Control+KeyZ', 1);
      assert.equal((await editorTexts(tab.page))[0], loaded, `${from}: undone in one step`);
      await undoPresses(tab.page, 'Control+Shift+KeyZ', 1);
      assert.equal((await editorTexts(tab.page))[0], converted, `${from}: done again`);
      await assertBuildsAsNative(tab, 'savegame.3', save, { 'army3-1.txt': bytes(repaired) }, from);
      await tab.finish();
    }
  });
});

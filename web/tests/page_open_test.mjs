// Opening a save in the page: chosen, dropped or served, under any name a
// download gives it, and every file dropped sent where its name says.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join } from 'node:path';
import { describe, test } from 'node:test';

import {
  asText,
  chooseFromKeyboard,
  dropFiles,
  editorTexts,
  openPage,
  openSave,
  pagePath,
  placeCaret,
  press,
  sampleArmies,
  sampleSave,
  shownState,
  shownText,
  typeSaveNumber,
  waitForDownload,
} from './browser.mjs';
import { runNative, scratchDir } from './native.mjs';
import { arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

describe('opening a save', () => {
  test('opens a savefile dropped onto the page', async () => {
    const tab = await openPage();
    await dropFiles(tab, 'body', [{ name: 'SAVEGAME.3', content: sampleSave }]);
    assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
    assert.equal((await editorTexts(tab.page))[1], shownText(asText(sampleArmies['army3-2.txt'])));
    await tab.finish();
  });

  test('works from a static web server as from the disk', async () => {
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css' };
    const server = createServer((request, response) => {
      const path = join(dirname(pagePath), new URL(request.url, 'http://x').pathname);
      if (!existsSync(path) || !types[extname(path)]) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[extname(path)] }).end(readFileSync(path));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const tab = await openPage(`http://127.0.0.1:${server.address().port}/index.html`);
      await openSave(tab, 'savegame.3', sampleSave);
      const shown = await editorTexts(tab.page);
      assert.equal(shown[3], shownText(asText(sampleArmies['army3-4.txt'])));
      await tab.finish();
    } finally {
      server.close();
    }
  });

  test('shows a mission name of markup as its characters', async () => {
    const markup = '<img src=x onerror=alert(1)>';
    const tab = await openPage();
    await openSave(tab, 'savegame.5', arrangedSave(head(markup, 77), dosArmies(), ''));
    assert.equal((await tab.page.$eval('#catalogue-mission', (cell) => cell.textContent)).trim(), markup);
    assert.equal(await tab.page.$$eval('img', (images) => images.length), 0);
    await tab.finish();
  });
});

describe('the page, as a new player tries it', () => {
  test('sends each dropped file where its name says, asking where it names another save', async () => {
    const army = (name) => bytes(`[MERCANARIES]\r\nName=${name}\r\n`);
    const cases = [
      { name: 'army3-2 (1).txt', number: 2, loaded: true },
      { name: 'ARMY3-4.TXT', number: 4, loaded: true, target: '#army-1' },
      { name: 'army5-1.txt', number: 1, asks: true, accept: true, loaded: true },
      { name: 'army5-1.txt', number: 1, asks: true, accept: false, loaded: false },
      { name: 'army3-5.txt', refusal: /army3-5\.txt: the open save holds no army 5; not loaded/ },
      { name: 'army3-1.txt.bak', refusal: /army3-1\.txt\.bak: a copy the tool kept of an army file; not used in the editors/ },
      { name: 'army3-1.txt.2.bak', refusal: /not used in the editors/ },
      { name: 'army3-origin.txt', report: /army3-origin\.txt: the note of where the army files came from, kept for the builds/ },
      { name: 'notes.txt', refusal: /notes\.txt: not named as a savefile .*; not opened/ },
    ];
    for (const { name, number, loaded, asks, accept, refusal, report, target = 'body' } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type('Gold=7');
      const before = await editorTexts(tab.page);
      if (asks) tab.answerDialogs(accept);
      await dropFiles(tab, target, [{ name, content: army(name) }]);
      assert.equal(tab.dialogs.length, asks ? 1 : 0, `${name}: questions`);
      const shown = await editorTexts(tab.page);
      const expected = before.slice();
      if (loaded) expected[number - 1] = shownText(asText(army(name)));
      assert.deepEqual(shown, expected, name);
      const state = await shownState(tab.page);
      if (refusal) assert.match(state.messages, refusal, name);
      if (report) assert.match(state.messages, report, name);
      assert.equal(state.catalogueName, 'savegame.3', name);
      await tab.finish();
    }
  });

  test('sums up a drop in one line in the bar, the rest under Messages', async () => {
    const army = bytes('[MERCANARIES]\r\nName=Dropped\r\n');
    const cases = [
      {
        files: ['savegame.3', 'savegame.4'],
        outcome: 'Drop one savefile at a time; none was opened.',
        messages: 'Drop one savefile at a time; none was opened.',
      },
      {
        files: ['army3-2.txt', 'notes.txt', 'army3-5.txt'],
        outcome: 'Loaded army3-2.txt into army 2. (and 2 more lines under Messages)',
        messages: /^Loaded army3-2\.txt into army 2\.notes\.txt: not named .*army3-5\.txt: the open save holds no army 5; not loaded\.$/,
      },
    ];
    for (const { files, outcome, messages: lines } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await dropFiles(tab, 'body', files.map((name) => ({ name, content: name.startsWith('army') ? army : sampleSave })));
      const state = await shownState(tab.page);
      assert.equal(state.outcome, outcome, files.join());
      if (typeof lines === 'string') assert.equal(state.messages, lines, files.join());
      else assert.match(state.messages, lines, files.join());
      await tab.finish();
    }
  });

  test('asks before a new save, dropped or chosen, replaces edited armies', async () => {
    const other = arrangedSave(head('Another campaign', 5), dosArmies(), 'TAIL');
    const armyFile = { name: 'army5-1.txt', content: bytes('[MERCANARIES]\r\nName=Dropped\r\n') };
    for (const how of ['drop', 'drop with an army', 'choose']) {
      for (const accept of [false, true]) {
        const tab = await openPage();
        await openSave(tab, 'savegame.3', sampleSave);
        await placeCaret(tab.page, 2, 'End');
        await tab.page.keyboard.type('Gold=8');
        const edited = await editorTexts(tab.page);
        tab.answerDialogs(accept);
        const withArmy = how === 'drop with an army';
        if (how === 'choose') await openSave(tab, 'savegame.5', other);
        else await dropFiles(tab, '#army-2', [{ name: 'savegame.5', content: other }, ...(withArmy ? [armyFile] : [])]);
        assert.equal(tab.dialogs.length, 1, `${how}, ${accept}: one question`);
        const state = await shownState(tab.page);
        assert.equal(state.mission, accept ? 'Another campaign' : 'The Ford at Harrowmere', `${how}, ${accept}`);
        if (!accept) assert.deepEqual(await editorTexts(tab.page), edited, `${how}: the edits stay`);
        if (withArmy && accept) assert.equal((await editorTexts(tab.page))[0], shownText(asText(armyFile.content)), how);
        if (withArmy && !accept) assert.equal(state.messages, 'savegame.5 was not opened; nothing of the drop was loaded.', how);
        await tab.finish();
      }
    }
  });

  test('leaves text dragged into an editor to the editor', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const left = await tab.page.evaluate(() => {
      const box = document.getElementById('army-1');
      return ['dragover', 'drop'].map((type) => {
        const transfer = new DataTransfer();
        transfer.setData('text/plain', 'Gold=9');
        return box.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
    });
    assert.deepEqual(left, [true, true], 'dragover and drop of text are not cancelled');
    await tab.finish();
  });

  test('reads a file chosen again after it changed on the disk', async () => {
    const dir = scratchDir();
    const savePath = join(dir, 'savegame.3');
    const armyPath = join(dir, 'army3-2.txt');
    const tab = await openPage();
    writeFileSync(savePath, arrangedSave(head('First look', 1), dosArmies(), 'TAIL'));
    await chooseFromKeyboard(tab, 'savefile', [savePath]);
    writeFileSync(savePath, arrangedSave(head('Second look', 2), dosArmies(), 'TAIL'));
    await chooseFromKeyboard(tab, 'savefile', [savePath]);
    assert.equal((await shownState(tab.page)).mission, 'Second look');
    for (const text of ['[MERCA]\r\nName=First\r\n', '[MERCA]\r\nName=Second\r\n']) {
      writeFileSync(armyPath, text);
      await chooseFromKeyboard(tab, 'armyfiles', [armyPath]);
      assert.equal((await editorTexts(tab.page))[1], shownText(text));
    }
    const values = await tab.page.$$eval('input[type=file]', (inputs) => inputs.map((input) => input.value));
    assert.deepEqual(values, ['', ''], 'the choosers are empty after reading');
    await tab.finish();
  });

  test('takes a save number as the tool does, and says in its own words why it refuses one', async () => {
    const advice = 'Type the number of this save under Save number\\.$';
    const cases = [
      { name: 'savegame.3', typed: '3 ', opens: /^Opened savegame\.3: 4 armies/ },
      { name: 'savegame.3', typed: '\t3', opens: /^Opened savegame\.3: / },
      // A second download, as Chromium and Firefox name it.
      { name: 'savegame (1).3', opens: /^Opened savegame \(1\)\.3 as savegame\.3: 4 armies/ },
      { name: 'savegame(2).3', opens: /^Opened savegame\(2\)\.3 as savegame\.3: / },
      { name: 'savegame.x', refusal: new RegExp(`^savegame\\.x is a build, made from army files to be copied over a save, not a save the game wrote\\. ${advice}`) },
      { name: 'savegame.3.2.bak', refusal: new RegExp(`^savegame\\.3\\.2\\.bak is a backup of savegame\\.3, kept when another save was put in its place\\. ${advice}`) },
      { name: 'savegame.old', refusal: new RegExp(`^The name savegame\\.old gives no save number \\(\u201Cold\u201D is not one\\): .* ${advice}`) },
      { name: 'savegame.3', typed: '\u20AC', refusal: /\u201C\u20AC\u201D is not a save number: a save number is digits/ },
      { name: 'savegame.3', typed: 'x', refusal: /\u201Cx\u201D is not a save number/ },
    ];
    for (const { name, typed, opens, refusal } of cases) {
      const what = `${name}, ${JSON.stringify(typed)}`;
      const tab = await openPage();
      await openSave(tab, name, sampleSave);
      if (typed !== undefined) await typeSaveNumber(tab, typed);
      const state = await shownState(tab.page);
      if (opens) {
        assert.match(state.outcome, opens, what);
        assert.equal(state.catalogueName, 'savegame.3', what);
        assert.equal((await editorTexts(tab.page))[2], shownText(asText(sampleArmies['army3-3.txt'])), what);
        assert.ok(state.buildOffered && state.extractOffered, what);
      } else {
        assert.match(state.messages, refusal, what);
        assert.match(state.outcome, refusal, what);
        assert.doesNotMatch(state.messages, /vortrane|--help/, what);
        assert.equal(state.catalogueHidden, true, what);
        assert.ok(!state.buildOffered && !state.extractOffered, what);
        for (const status of state.statuses) assert.doesNotMatch(status, /holds no army/, what);
      }
      await tab.finish();
    }
  });

  test('builds a save named savegame.x once its number is typed', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.x', sampleSave);
    await typeSaveNumber(tab, '3');
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    assert.deepEqual(built, runNative(['build', '3'], { ...sampleArmies, 'savegame.3': sampleSave }).files['savegame.x']);
    await tab.finish();
  });

  test('says that a file without army records has none, and offers nothing to extract', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.4', bytes('just some text, with no record in it\r\n'));
    const state = await shownState(tab.page);
    assert.match(state.messages, /savegame\.4 holds no army records/);
    assert.ok(!state.buildOffered && !state.extractOffered);
    const titles = await tab.page.$$eval('#map-picture [aria-label]', (parts) => parts.map((part) => part.getAttribute('aria-label')));
    assert.ok(titles.length > 0 && titles.every((title) => !title.includes('between the records')), titles.join('; '));
    await tab.finish();
  });
});

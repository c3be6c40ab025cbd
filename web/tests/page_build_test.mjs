// Building and the ZIP: what the page downloads, held against what the
// native program makes of the same files, over the player's whole loop.
//
// VORTRANE_SCREENSHOT, where set, receives a picture of the page after
// the first build.
import assert from 'node:assert/strict';
import { readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  armyFiles,
  assertBuildsAsNative,
  asText,
  buildOffered,
  chooseFromKeyboard,
  dropFiles,
  editorTexts,
  fileIn,
  kResponsiveMilliseconds,
  kSettleMilliseconds,
  messageLines,
  nativeLines,
  notesOf,
  openPage,
  openSave,
  placeCaret,
  press,
  sampleArmies,
  sampleArmy,
  sampleSave,
  settle,
  shownState,
  shownText,
  typeSaveNumber,
  unpack,
  waitForDownload,
} from './browser.mjs';
import { runNative, scratchDir } from './native.mjs';
import { arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

describe('building and the ZIP', () => {
  test('opens the sample save, edits army 1 and builds what the native tool builds', async () => {
    const tab = await openPage();
    await chooseFromKeyboard(tab, 'savefile', [fileIn('savegame.3', sampleSave)]);
    assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
    const shown = await editorTexts(tab.page);
    for (let number = 1; number <= 4; ++number) {
      assert.equal(shown[number - 1], shownText(asText(sampleArmies[`army3-${number}.txt`])), `army ${number}`);
    }

    await placeCaret(tab.page, 1, 'End');
    await tab.page.keyboard.type('Gold=250');
    await tab.page.keyboard.press('Enter');
    const edited = bytes(sampleArmies['army3-1.txt'], 'Gold=250\r\n');
    const built = await assertBuildsAsNative(tab, 'savegame.3', sampleSave, { 'army3-1.txt': edited }, 'Gold=250');
    const state = await shownState(tab.page);
    assert.equal(state.outcome, `Built savegame.x, ${built.length.toLocaleString('en')} bytes: copy it over savegame.3, and keep a backup.`);
    assert.ok(state.messages.includes('Reading  ARMY3-1'), state.messages);
    if (process.env.VORTRANE_SCREENSHOT) {
      await tab.page.screenshot({ path: process.env.VORTRANE_SCREENSHOT, fullPage: true });
    }
    await tab.finish();
  });

  test('keeps every byte of an army through its editor', async () => {
    const everyByte = Uint8Array.from({ length: 256 }, (_, byte) => byte);
    const armies = dosArmies();
    armies[2] = bytes(armies[2], everyByte, '\r\r\n\n\r', everyByte.slice().reverse());
    const save = arrangedSave(head('Every byte', 256), armies, 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.6', save);
    const built = await assertBuildsAsNative(tab, 'savegame.6', save, {}, 'every byte');
    assert.deepEqual(built, save);
    await tab.finish();
  });

  test('opens and builds a save of 1 MiB without keeping the page busy', async () => {
    const save = arrangedSave(head('A long campaign', 4000), dosArmies(5), new Uint8Array(1 << 20).fill(0x5a));
    const tab = await openPage();
    const started = Date.now();
    await openSave(tab, 'savegame.8', save);
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    // Far above the time it takes here: a bound for a page that has
    // stopped answering, not a benchmark (web/tests/timings.mjs is one).
    assert.ok(Date.now() - started < kResponsiveMilliseconds, `${Date.now() - started} ms`);
    assert.deepEqual(built, save);
    await tab.finish();
  });

  test('loads army files edited elsewhere and builds with them', async () => {
    const tab = await openPage();
    await openSave(tab, 'SaveGame.3', sampleSave);
    const dir = scratchDir();
    const second = bytes(sampleArmies['army3-2.txt'], 'Unit=Archers\t40\t2\r\n');
    const fourth = bytes('[MERCANARIES]\r\nName=Reserve of the north\r\n');
    writeFileSync(join(dir, 'army3-2.txt'), second);
    writeFileSync(join(dir, 'army3-4.txt'), fourth);
    await chooseFromKeyboard(tab, 'armyfiles', [join(dir, 'army3-2.txt'), join(dir, 'army3-4.txt')]);
    const shown = await editorTexts(tab.page);
    assert.equal(shown[1], shownText(asText(second)));
    assert.equal(shown[3], shownText(asText(fourth)));

    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-2.txt': second, 'army3-4.txt': fourth };
    assert.deepEqual(built, runNative(['build', '3'], files).files['savegame.x']);
    await tab.finish();
  });

  test('edits the armies from the fifth on, folded after the fourth, and builds and zips them as the native tool does', async () => {
    const save = arrangedSave(head('Six armies', 600), dosArmies(6), 'TAIL');
    const extracted = armyFiles(runNative(['extract', '4'], { 'savegame.4': save }).files);
    const dropped = bytes('[MERCANARIES]\r\nName\tDropped fifth\r\n');
    const typedSixth = bytes(extracted['army4-6.txt'], 'Gold\t250\r\n');
    for (const { what, act, edited } of [
      {
        what: 'army 6 typed in its editor',
        act: async (tab) => {
          await tab.page.click('#more-armies-count');
          await placeCaret(tab.page, 6, 'End');
          await tab.page.keyboard.type('Gold\t250');
          await tab.page.keyboard.press('Enter');
        },
        edited: { 'army4-6.txt': typedSixth },
      },
      {
        what: 'an army5 file dropped',
        act: (tab) => dropFiles(tab, 'body', [{ name: 'army4-5.txt', content: dropped }]),
        edited: { 'army4-5.txt': dropped },
      },
    ]) {
      const tab = await openPage();
      await openSave(tab, 'savegame.4', save);
      const folded = await tab.page.evaluate(() => ({
        open: document.getElementById('more-armies').open,
        summary: document.getElementById('more-armies-count').textContent,
        inside: Array.from(document.querySelectorAll('#more-editors textarea'), (box) => box.id),
        texts: [5, 6].map((n) => document.getElementById(`army-${n}`).value),
      }));
      assert.deepEqual(folded, {
        open: false,
        summary: "Armies 5 to 6, in the save's tail",
        inside: ['army-5', 'army-6'],
        texts: [5, 6].map((n) => shownText(asText(extracted[`army4-${n}.txt`]))),
      }, what);
      await act(tab);
      await settle(tab.page);
      for (const [name, content] of Object.entries(edited)) {
        const number = Number(name.slice('army4-'.length, -'.txt'.length));
        assert.equal(await tab.page.$eval(`#army-${number}`, (box) => box.value), shownText(asText(content)), what);
        assert.equal(await tab.page.$eval(`#army-${number}-revert`, (button) => button.hidden), false, `${what}: Revert offered`);
      }
      await assertBuildsAsNative(tab, 'savegame.4', save, edited, what);
      await press(tab, 'extract');
      const unpacked = unpack(await waitForDownload(tab, 'savegame.4-armies.zip'));
      const built = runNative(['build', '4'], { ...extracted, 'savegame.4': save, ...edited });
      assert.deepEqual(unpacked, { ...extracted, ...edited, 'army4-origin.txt': built.files['army4-origin.txt'] }, what);
      assert.match((await shownState(tab.page)).outcome, /^Downloaded savegame\.4-armies\.zip: 6 army files \(army4-1\.txt to army4-6\.txt\), 1 of them edited/, what);
      await tab.finish();
    }
  });

  test('keeps an edit when the save number changes, and builds under the new one', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 4, 'End');
    await tab.page.keyboard.type('Leader=Ada');
    await tab.page.keyboard.press('Enter');
    // A slip first: the tool refuses the number, and the edit stays.
    for (const number of ['5x', '5']) {
      await typeSaveNumber(tab, number);
      assert.equal(await buildOffered(tab.page), number === '5', `build offered for ${number}`);
    }
    assert.equal(await tab.page.$eval('#army-4-file', (label) => label.textContent), 'army5-4.txt');
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');

    const files = { 'savegame.5': sampleSave, 'army5-4.txt': bytes(sampleArmies['army3-4.txt'], 'Leader=Ada\r\n') };
    for (const number of [1, 2, 3]) files[`army5-${number}.txt`] = sampleArmies[`army3-${number}.txt`];
    assert.deepEqual(built, runNative(['build', '5'], files).files['savegame.x']);
    await tab.finish();
  });

  test('downloads the army files as the editors hold them in one ZIP archive, and says so in its own words', async () => {
    const edited = { 'army3-2.txt': sampleArmy(2, 'Hedda', 'Hedda the Bold'), 'army3-4.txt': sampleArmy(4, 'Reserve', 'Reserve Two') };
    for (const { what, typed, files, how } of [
      { what: 'no edits', typed: [], files: sampleArmies, how: 'none of them edited' },
      { what: 'two edited', typed: [[2, 'Hedda', ' the Bold'], [4, 'Reserve', ' Two']], files: { ...sampleArmies, ...edited }, how: '2 of them edited' },
    ]) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      for (const [number, after, added] of typed) {
        await tab.page.$eval(`#army-${number}`, (box, [after, added]) => {
          const at = box.value.indexOf(after) + after.length;
          box.value = box.value.slice(0, at) + added + box.value.slice(at);
          box.dispatchEvent(new Event('input'));
        }, [after, added]);
      }
      await press(tab, 'extract');
      const unpacked = unpack(await waitForDownload(tab, 'savegame.3-armies.zip'));
      assert.deepEqual(unpacked, files, what);
      const state = await shownState(tab.page);
      const line = `^Downloaded savegame\\.3-armies\\.zip: 4 army files \\(army3-1\\.txt to army3-4\\.txt\\), ${how}, and the note army3-origin\\.txt`;
      assert.match(state.outcome, new RegExp(line), what);
      assert.doesNotMatch(state.messages, /Wrote/, what);
      await tab.finish();
    }
  });

  test('makes one build of a double click, and keeps the bar in view while the player edits', async () => {
    for (const width of [1100, 420]) {
      const tab = await openPage();
      await tab.page.setViewport({ width, height: 700 });
      await openSave(tab, 'savegame.3', sampleSave);
      for (const number of [1, 4]) {
        await placeCaret(tab.page, number, 'End');
        const bar = await tab.page.evaluate(() => {
          const frame = document.getElementById('build').getBoundingClientRect();
          return { top: frame.top, bottom: frame.bottom, height: innerHeight };
        });
        assert.ok(bar.top >= 0 && bar.bottom <= bar.height, `${width} px, army ${number}: the button at ${bar.top} to ${bar.bottom} of ${bar.height}`);
      }
      // Each control Tab reaches, an editor's first line too, stands clear
      // of the bar; Escape lets Tab leave an editor.
      await tab.page.evaluate(() => {
        document.activeElement.blur();
        scrollTo(0, 0);
      });
      for (let step = 0; step < 40; ++step) {
        await tab.page.keyboard.press('Tab');
        const place = await tab.page.evaluate(() => {
          const focused = document.activeElement;
          const bar = document.getElementById('bar');
          if (bar.contains(focused)) return null;
          const frame = focused.getBoundingClientRect();
          return { id: focused.id || focused.tagName, top: frame.top, seen: frame.top + Math.min(frame.height, 20), bar: bar.getBoundingClientRect().top, editor: focused.tagName === 'TEXTAREA' };
        });
        if (!place) continue;
        assert.ok(place.seen <= place.bar, `${width} px: ${place.id} at ${place.top}, the bar at ${place.bar}`);
        if (place.editor) await tab.page.keyboard.press('Escape');
      }
      await settle(tab.page);
      await tab.done(() => tab.page.click('#build', { clickCount: 2 }));
      await waitForDownload(tab, 'savegame.x');
      await new Promise((resolve) => setTimeout(resolve, kSettleMilliseconds));
      assert.deepEqual(readdirSync(tab.downloads), ['savegame.x'], `${width} px`);
      await tab.finish();
    }
  });
});

describe("the player's loop", () => {
  // Open, edit, build, copy savegame.x over the save, open it again with
  // the files of the ZIP, edit again and build: in the page as with the
  // native tool. A ZIP from before the build holds files older than the
  // save built, and rightly warns.
  const cases = [
    { what: 'the ZIP after the build', warns: false },
    { what: 'the ZIP after the build and a reload', reload: true, warns: false },
    { what: 'a ZIP from before the build', zipFirst: true, warns: true },
  ];
  test('gives the lines the native loop gives', async () => {
    const firstEdit = 'Gold=250';
    const secondEdit = 'Gold=300';
    for (const { what, zipFirst = false, reload = false, warns } of cases) {
      let files = runNative(['extract', '5'], { 'savegame.5': sampleSave }).files;
      files['army5-1.txt'] = bytes(files['army5-1.txt'], `${firstEdit}\r\n`);
      const zipped = zipFirst ? armyFiles(files) : null;
      const built = runNative(['build', '5'], files);
      files = { ...built.files, ...zipped, 'savegame.5': built.files['savegame.x'] };
      delete files['savegame.x'];
      const copied = armyFiles(files);
      files['army5-1.txt'] = bytes(files['army5-1.txt'], `${secondEdit}\r\n`);
      const again = runNative(['build', '5'], files);
      assert.equal(again.stderr.includes('Warning:'), warns, `${what}: the native loop`);

      const tab = await openPage();
      await openSave(tab, 'savegame.5', sampleSave);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type(firstEdit);
      await tab.page.keyboard.press('Enter');
      const downloadZip = async () => {
        await press(tab, 'extract');
        return unpack(await waitForDownload(tab, 'savegame.5-armies.zip'));
      };
      const zip = zipFirst ? await downloadZip() : null;
      await press(tab, 'build');
      const save = await waitForDownload(tab, 'savegame.x');
      assert.deepEqual(save, built.files['savegame.x'], what);
      if (reload) {
        await tab.page.reload();
        await tab.page.waitForSelector('body[data-ready]');
      }
      const files5 = zip ?? (await downloadZip());
      assert.deepEqual(files5, copied, `${what}: the ZIP holds what the native tool leaves`);

      rmSync(join(tab.downloads, 'savegame.x'));
      tab.completed.delete('savegame.x');
      await dropFiles(tab, 'body', [{ name: 'savegame.5', content: save }, ...Object.entries(files5).map(([name, content]) => ({ name, content }))]);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type(secondEdit);
      await tab.page.keyboard.press('Enter');
      await settle(tab.page);
      assert.equal((await notesOf(tab.page))[0] !== '', warns, `${what}: a warning beside army 1 before the build`);
      await press(tab, 'build');
      assert.deepEqual(await waitForDownload(tab, 'savegame.x'), again.files['savegame.x'], what);
      assert.deepEqual(await messageLines(tab.page), nativeLines(again), what);
      await tab.finish();
    }
  });
});

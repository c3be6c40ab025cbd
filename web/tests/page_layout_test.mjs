// The page's layout: the map, 420 px, the dark scheme, and a label and a
// name for every control and every part of the map.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { openPage, openSave, placeCaret, sampleSave, settle } from './browser.mjs';
import { runNative } from './native.mjs';
import { arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

describe('the map, the phone and the dark', () => {
  test('numbers the armies, names those in the tail as built in place, and names a part on focus and tap', async () => {
    const save = arrangedSave(head('Five armies', 1), dosArmies(5), 'TAIL');
    const shown = JSON.parse(runNative(['show', '--json', '5'], { 'savegame.5': save }).stdout);
    const tab = await openPage();
    await openSave(tab, 'savegame.5', save);
    const picture = await tab.page.evaluate(() => ({
      numbers: Array.from(document.querySelectorAll('#map-picture text'), (number) => number.textContent),
      armies: Array.from(document.querySelectorAll('#map-picture rect.army'), (area) => area.getAttribute('aria-label')),
      tail: document.querySelector('#map-picture rect.tail')?.getAttribute('aria-label'),
      tabStops: Array.from(document.querySelectorAll('#map-picture rect, #map-picture path'), (part) => part.getAttribute('tabindex')).sort().join(''),
    }));
    assert.deepEqual(picture.numbers, ['1', '2', '3', '4', '5']);
    assert.equal(picture.armies.length, 5);
    assert.match(picture.armies[4], /^army 5, in the tail, built in place: /);
    assert.ok(picture.tail.startsWith(`tail: offset ${shown.tail.start} `), picture.tail);
    assert.match(picture.tabStops, /^-1(?:-1)+0$/, 'one stop for Tab');
    const detail = () => tab.page.$eval('#map-detail', (element) => element.textContent);
    await tab.page.$eval('#map-picture rect.head', (area) => area.focus());
    assert.match(await detail(), /^head: offset 0 \(0x0\) to 256, 256 bytes$/);
    for (const [key, shows] of [['ArrowRight', /^army 1: offset 256 /], ['ArrowRight', /^tag at offset 256 \(0x100\): army 1$/], ['ArrowLeft', /^army 1: /], ['End', /^tail: /], ['Home', /^head: /]]) {
      await tab.page.keyboard.press(key);
      assert.match(await detail(), shows, key);
    }
    await tab.page.keyboard.press('Tab');
    assert.equal(await tab.page.evaluate(() => document.getElementById('map-picture').contains(document.activeElement)), false, 'Tab leaves the map');
    await (await tab.page.$$('#map-picture rect.army'))[4].tap();
    assert.equal(await detail(), picture.armies[4]);
    const editors = await tab.page.$$eval('textarea', (boxes) =>
      boxes.map((box) => [box.spellcheck, box.getAttribute('autocapitalize'), box.getAttribute('autocorrect')].join()),
    );
    assert.deepEqual(editors, Array(5).fill('false,off,off'));
    await tab.finish();
  });

  test('keeps the catalogue, the save number and the tag marks readable at 420 px, and the map says it scrolls', async () => {
    const tab = await openPage();
    await tab.page.setViewport({ width: 420, height: 900 });
    await openSave(tab, 'savegame.3', sampleSave);
    const layout = await tab.page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const middle = (element) => (box(element).top + box(element).bottom) / 2;
      const sameLine = (a, b) => middle(a) > box(b).top && middle(a) < box(b).bottom;
      const label = (id) => document.querySelector(`label[for=${id}]`);
      const marks = Array.from(document.querySelectorAll('#map-picture path'), (mark) => box(mark).height);
      const picture = document.getElementById('map-picture');
      return {
        pageWidth: document.documentElement.scrollWidth,
        moneyRight: box(document.getElementById('catalogue-money')).right,
        labelsBesideBoxes: ['savefile', 'savenumber'].filter((id) => sameLine(label(id), document.getElementById(id))),
        smallestMark: Math.min(...marks),
        scrolls: picture.scrollWidth > picture.clientWidth,
        saysSo: getComputedStyle(document.querySelector('.scroll-hint')).display !== 'none',
      };
    });
    assert.ok(layout.pageWidth <= 420, `the page is ${layout.pageWidth} px wide`);
    assert.ok(layout.moneyRight <= 420, `the money ends at ${layout.moneyRight} px`);
    assert.deepEqual(layout.labelsBesideBoxes, ['savefile', 'savenumber']);
    // A mark should be at least as high as a line of small print.
    assert.ok(layout.smallestMark >= 10, `a tag mark ${layout.smallestMark} px high`);
    assert.ok(layout.scrolls && layout.saysSo, 'the map scrolls and says so');
    await tab.finish();
  });

  test('follows a dark scheme', async () => {
    const tab = await openPage();
    const paper = () => tab.page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    const light = await paper();
    await tab.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    const dark = await paper();
    assert.notEqual(dark, light);
    const [red, green, blue] = dark.match(/\d+/g).map(Number);
    assert.ok(red + green + blue < 150, dark);
    await tab.finish();
  });
});

describe('what stands beside the armies', () => {
  test('gives every control a label', async () => {
    const tab = await openPage();
    const unlabelled = await tab.page.$$eval('input, textarea, select, button', (controls) =>
      controls
        .filter((control) => (control.labels?.length ?? 0) === 0 && control.textContent.trim() === '')
        .map((control) => control.id || control.outerHTML),
    );
    assert.deepEqual(unlabelled, []);
    await tab.finish();
  });

  test('shows no Changes under empty editors, wraps a refusal under Changes at 420 px, and names each part of the map once', async () => {
    const tab = await openPage();
    const disclosed = () => tab.page.$$eval('details.changes', (shown) => shown.map((details) => !details.hidden));
    assert.deepEqual(await disclosed(), [false, false, false, false], 'before a save is open');
    await tab.page.setViewport({ width: 420, height: 900 });
    await openSave(tab, 'savegame.3', sampleSave);
    assert.deepEqual(await disclosed(), [true, true, true, true]);
    const parts = await tab.page.$$eval('#map-picture [tabindex]', (found) =>
      found.map((part) => ({ named: part.getAttribute('aria-label') !== '', described: part.querySelector('title, desc') !== null })),
    );
    assert.ok(parts.length > 0 && parts.every((part) => part.named && !part.described), JSON.stringify(parts));
    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.sendCharacter('A'.repeat(70000));
    await settle(tab.page);
    await tab.done(() => tab.page.click('#army-2-changes summary'));
    const refusal = await tab.page.$eval('#army-2-diff', (view) => ({
      text: view.textContent,
      overflows: view.scrollWidth > view.clientWidth,
    }));
    assert.equal(refusal.text, 'The changes show once the army can be written: see beside it.');
    assert.ok(!refusal.overflows, 'the refusal wraps');
    await tab.finish();
  });
});

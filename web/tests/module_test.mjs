// The module beside the native tool: for the same words and files, run()
// must give the same exit code, the same two outputs and the same files as
// the program run in a directory holding those files.
//
// VORTRANE_MODULE names vortrane.mjs, VORTRANE_NATIVE the native program.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test, before } from 'node:test';
import { pathToFileURL } from 'node:url';
import vm from 'node:vm';

import { runNative } from './native.mjs';
import { armyData, armyRecord, arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

const modulePath = process.env.VORTRANE_MODULE;
if (!modulePath) throw new Error('set VORTRANE_MODULE to vortrane.mjs');

function sortedFiles(files) {
  return Object.fromEntries(
    Object.keys(files)
      .sort()
      .map((name) => [name, Buffer.from(files[name]).toString('hex')]),
  );
}

function assertSameRun(actual, expected) {
  assert.equal(actual.stdout, expected.stdout, 'standard output');
  assert.equal(actual.stderr, expected.stderr, 'standard error');
  assert.equal(actual.exitCode, expected.exitCode, 'exit code');
  assert.deepEqual(Object.keys(actual.files).sort(), Object.keys(expected.files).sort(), 'file names');
  assert.deepEqual(sortedFiles(actual.files), sortedFiles(expected.files), 'file contents');
}

const sampleSave = new Uint8Array(readFileSync(new URL('../../sample/savegame.3', import.meta.url)));
const fourArmies = arrangedSave(head('The Ford at Harrowmere', 1500), dosArmies(), 'TAIL');
const fiveArmies = arrangedSave(head('Five in a row', 300), dosArmies(5), 'REST');
const threeArmies = arrangedSave(head('One short', 20), dosArmies(3), 'TAIL');
const markupMission = arrangedSave(head('<img src=x onerror=alert(1)>', 9), dosArmies(), '');

// The army files an extraction of `save` as save number `number` writes.
function armyFilesOf(number, save) {
  const { files } = runNative(['extract', number], { [`savegame.${number}`]: save });
  return Object.fromEntries(Object.entries(files).filter(([name]) => name.startsWith('army')));
}

// A save whose index holds tags of every kind: a digit outside 1-8, data
// without the mark, a record short of its data at the end of the file.
const oddTags = bytes(
  head('Odd tags', 1),
  armyRecord('9', armyData(']\r\n')),
  armyRecord('1', bytes('NOMARK')),
  ...dosArmies().map((data, index) => armyRecord(String(index + 1), data)),
  'M',
  armyRecord('2', armyData('cut'), 500),
);
const manyTags = bytes(head('Many tags', 2), ...dosArmies(4).map((d, i) => armyRecord(String(i + 1), d)), 'M', 'RMY.'.repeat(40));

function edited(number, save, changes) {
  return { [`savegame.${number}`]: save, ...armyFilesOf(number, save), ...changes };
}

const sampleFiles = edited('3', sampleSave, {});
const fiveArmyFiles = armyFilesOf('2', fiveArmies);
const sampleArmy = (n) => sampleFiles[`army3-${n}.txt`];
const latin = (text) => bytes(text);
const longerArmy = bytes(sampleArmy(1), 'X');
const blanksForTabs = latin(Buffer.from(sampleArmy(1)).toString('latin1').replace(/\t/g, '  '));

// Each case: the words of the command line and the files of the directory.
const cases = [
  { name: 'the dialogue with no answer', args: [], files: { 'savegame.3': sampleSave } },
  { name: 'the dialogue in an empty directory', args: [], files: {} },
  { name: 'help', args: ['--help'], files: {} },
  { name: 'version', args: ['--version'], files: {} },
  { name: 'an unknown command', args: ['frobnicate'], files: { 'savegame.3': sampleSave } },
  { name: 'a command without its number', args: ['build'], files: sampleFiles },
  { name: 'a command with a word too many', args: ['extract', '3', '4'], files: sampleFiles },
  { name: 'an invalid save number', args: ['show', '3x'], files: sampleFiles },
  { name: 'a directory that is not there', args: ['-C', 'nowhere', 'list'], files: sampleFiles },
  { name: 'list of the sample save', args: ['list'], files: { 'savegame.3': sampleSave } },
  {
    name: 'list of saves short and long, in any letter case',
    args: ['list'],
    files: { 'savegame.10': fourArmies, 'SAVEGAME.2': fiveArmies, 'savegame.9': latin('short'), 'savegame.5': markupMission },
  },
  { name: 'list of an empty directory', args: ['list'], files: {} },
  { name: 'show of the sample save', args: ['show', '3'], files: { 'savegame.3': sampleSave } },
  { name: 'show of tags of every kind', args: ['show', '4'], files: { 'savegame.4': oddTags } },
  { name: 'show of more tags than the index holds', args: ['show', '6'], files: { 'savegame.6': manyTags } },
  { name: 'show of a missing save', args: ['show', '7'], files: {} },
  { name: 'show of an empty save', args: ['show', '7'], files: { 'savegame.7': new Uint8Array(0) } },
  { name: 'show of a savefile in upper case', args: ['show', '5'], files: { 'SAVEGAME.5': sampleSave } },
  { name: 'show --json of a savefile in upper case', args: ['show', '--json', '5'], files: { 'SAVEGAME.5': sampleSave } },
  { name: 'show --json of the sample save', args: ['show', '--json', '3'], files: { 'savegame.3': sampleSave } },
  { name: 'show --json of tags of every kind', args: ['show', '--json', '4'], files: { 'savegame.4': oddTags } },
  { name: 'show --json of more tags than the index holds', args: ['show', '6', '--json'], files: { 'savegame.6': manyTags } },
  { name: 'show --json of three armies', args: ['show', '--json', '7'], files: { 'savegame.7': threeArmies } },
  { name: 'show --json of a missing save', args: ['show', '--json', '7'], files: {} },
  { name: 'list --json of the sample save', args: ['list', '--json'], files: { 'savegame.3': sampleSave } },
  {
    name: 'list --json of saves short and long, with control and high bytes in a mission',
    args: ['list', '--json'],
    files: {
      'savegame.10': fourArmies,
      'SAVEGAME.2': fiveArmies,
      'savegame.9': latin('short'),
      'savegame.5': markupMission,
      'savegame.\u00e4': arrangedSave(head('\t\x01\x7f\x84\xe1"\\', 7), dosArmies(), ''),
    },
  },
  { name: 'list --json of an empty directory', args: ['list', '--json'], files: {} },
  { name: 'extract of the sample save', args: ['extract', '3'], files: { 'savegame.3': sampleSave } },
  { name: 'extract of five armies', args: ['extract', '2'], files: { 'savegame.2': fiveArmies } },
  { name: 'extract of tags of every kind', args: ['extract', '4'], files: { 'savegame.4': oddTags } },
  { name: 'extract of three armies', args: ['extract', '7'], files: { 'savegame.7': threeArmies } },
  { name: 'extract over the same army files', args: ['extract', '3'], files: sampleFiles },
  {
    name: 'extract over an edited army file',
    args: ['extract', '3'],
    files: { ...sampleFiles, 'army3-2.txt': latin('[MERCANARIES]\r\nmine\r\n') },
  },
  { name: 'extract of a save without armies', args: ['extract', '8'], files: { 'savegame.8': head('No armies', 5) } },
  { name: 'build of the unedited sample', args: ['build', '3'], files: sampleFiles },
  {
    name: 'build of an army one byte longer',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-1.txt': longerArmy },
  },
  { name: 'build of five armies', args: ['build', '2'], files: edited('2', fiveArmies, {}) },
  { name: 'build of a save of three armies', args: ['build', '7'], files: edited('7', threeArmies, {}) },
  { name: 'build before any extraction', args: ['build', '3'], files: { 'savegame.3': sampleSave } },
  {
    name: 'build of an army file that mixes UTF-8 with code page 437',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-1.txt': bytes(sampleArmy(1), 'Name=J\x84ger M\xc3\xa4nner\r\n') },
  },
  {
    name: 'build without an army file',
    args: ['build', '3'],
    files: Object.fromEntries(Object.entries(sampleFiles).filter(([name]) => name !== 'army3-3.txt')),
  },
  {
    name: 'build of an emptied army file, over an older savegame.x',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-2.txt': new Uint8Array(0), 'savegame.x': latin('older') },
  },
  {
    name: 'build of an army behind a byte order mark',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-1.txt': bytes([0xef, 0xbb, 0xbf], sampleArmy(1)) },
  },
  {
    name: 'build of an army whose tabs became blanks',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-1.txt': blanksForTabs },
  },
  {
    name: 'build of an army whose CR LF became LF',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-2.txt': latin(Buffer.from(sampleArmy(2)).toString('latin1').replace(/\r\n/g, '\n')) },
  },
  {
    name: 'build of an army saved as UTF-8',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-4.txt': bytes(sampleArmy(4), Buffer.from('Name=M\u00fcller\r\n', 'utf8')) },
  },
  {
    name: "build of an army saved in Windows' ANSI code page",
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-3.txt': bytes(sampleArmy(3), 'Name=M\xe4nner\r\n') },
  },
  {
    name: 'build of an army holding a whole army record',
    args: ['build', '3'],
    files: { ...sampleFiles, 'army3-1.txt': bytes(sampleArmy(1), armyRecord('5', armyData(']'))) },
  },
  { name: 'build of tags of every kind', args: ['build', '4'], files: edited('4', oddTags, {}) },
  {
    name: 'install of an army one byte longer',
    args: ['install', '3'],
    files: { ...sampleFiles, 'army3-1.txt': longerArmy },
  },
  {
    name: 'install beside older backups',
    args: ['install', '3'],
    files: { ...sampleFiles, 'army3-1.txt': longerArmy, 'savegame.3.bak': latin('older'), 'savegame.3.4.bak': latin('newer') },
  },
  {
    name: 'install where a backup holds the save already',
    args: ['install', '3'],
    files: { ...sampleFiles, 'army3-1.txt': longerArmy, 'savegame.3.2.bak': sampleSave },
  },
  { name: 'install of the unedited sample', args: ['install', '3'], files: sampleFiles },
  {
    name: 'install after a warning',
    args: ['install', '3'],
    files: { ...sampleFiles, 'army3-1.txt': blanksForTabs },
  },
  {
    name: 'install --force after a warning',
    args: ['install', '--force', '3'],
    files: { ...sampleFiles, 'army3-1.txt': blanksForTabs },
  },
  { name: 'install of a save of three armies', args: ['install', '7'], files: edited('7', threeArmies, {}) },
  {
    name: 'install of an upper-case savefile',
    args: ['install', '2'],
    files: { 'SAVEGAME.2': fiveArmies, ...fiveArmyFiles, 'army2-1.txt': bytes(fiveArmyFiles['army2-1.txt'], 'X') },
  },
  // A list shows the dates of its backups, which the two runs write apart.
  {
    name: 'restore of a backup, the save kept first',
    args: ['restore', '3', '1'],
    files: { 'savegame.3': sampleSave, 'savegame.3.bak': fourArmies, 'savegame.3.2.bak': latin('older') },
  },
  {
    name: 'restore of the backup the save holds already',
    args: ['restore', '3', '2'],
    files: { 'savegame.3': sampleSave, 'savegame.3.bak': fourArmies, 'savegame.3.2.bak': sampleSave },
  },
  { name: 'restore without a savefile', args: ['restore', '3', '1'], files: { 'savegame.3.bak': fourArmies } },
  { name: 'restore without a backup', args: ['restore', '3'], files: { 'savegame.3': sampleSave } },
  { name: 'restore of a backup number that is none', args: ['restore', '3', 'x'], files: { 'savegame.3': sampleSave } },
  { name: 'check of the sample', args: ['check', '3'], files: sampleFiles },
  {
    name: 'check of an army without its mark',
    args: ['check', '3'],
    files: { ...sampleFiles, 'army3-1.txt': latin(' [MERCANARIES]\r\n') },
  },
  {
    name: 'check --json of two refused army files beside warnings',
    args: ['check', '--json', '3'],
    files: {
      ...sampleFiles,
      'army3-1.txt': latin(' [MERCANARIES]\r\n'),
      'army3-2.txt': blanksForTabs,
      'army3-3.txt': bytes(sampleArmy(3), 'X'.repeat(65536)),
      'army3-4.txt': bytes(sampleArmy(4), 'Unit=M\xe4nner\r\n'),
    },
  },
  { name: 'check --json of the sample', args: ['check', '--json', '3'], files: sampleFiles },
  { name: 'check --json without the savefile', args: ['check', '--json', '3'], files: { 'army3-1.txt': sampleArmy(1) } },
  {
    name: 'check --json of five armies, the fifth edited without its mark',
    args: ['check', '--json', '2'],
    files: edited('2', fiveArmies, { 'army2-5.txt': latin('edited') }),
  },
  { name: 'check --json of more tags than the index holds', args: ['check', '--json', '6'], files: edited('6', manyTags, {}) },
  { name: 'build of a missing save', args: ['build', '3'], files: { 'army3-1.txt': sampleArmy(1) } },
  { name: 'diff of the unedited sample', args: ['diff', '3'], files: sampleFiles },
  {
    name: 'diff of code page 437 letters, tabs and CR LF made LF',
    args: ['diff', '3'],
    files: {
      ...sampleFiles,
      'army3-2.txt': latin(Buffer.from(sampleArmy(2)).toString('latin1').replace('Hedda', 'H\x84dda\tII').replace(/\r\n/g, '\n')),
      'army3-3.txt': bytes(sampleArmy(3), 'Note=a\rb\x1b[31m'),
    },
  },
  {
    name: 'diff in colour',
    args: ['diff', '--color=always', '3'],
    files: { ...sampleFiles, 'army3-1.txt': bytes(sampleArmy(1), 'X') },
  },
  {
    name: 'diff of five armies with the fifth edited',
    args: ['diff', '2'],
    files: edited('2', fiveArmies, { 'army2-5.txt': latin('[MERCA edited') }),
  },
  {
    name: 'build of five armies with the fifth edited',
    args: ['build', '2'],
    files: edited('2', fiveArmies, { 'army2-5.txt': latin('[MERCA edited') }),
  },
  {
    name: 'build of five armies without the fifth army file',
    args: ['build', '2'],
    files: Object.fromEntries(Object.entries(edited('2', fiveArmies, {})).filter(([name]) => name !== 'army2-5.txt')),
  },
  {
    name: 'diff without an army file',
    args: ['diff', '3'],
    files: Object.fromEntries(Object.entries(sampleFiles).filter(([name]) => name !== 'army3-3.txt')),
  },
  { name: 'build of an empty save', args: ['build', '3'], files: { ...sampleFiles, 'savegame.3': new Uint8Array(0) } },
  { name: 'edit without its army number', args: ['edit', '3'], files: sampleFiles },
  { name: 'edit of an army number that is none', args: ['edit', '3', 'x2'], files: sampleFiles },
];

let tool;
before(async () => {
  const { default: createVortrane } = await import(pathToFileURL(modulePath));
  tool = await createVortrane();
});

describe('run() gives what the native tool gives', () => {
  for (const testCase of cases) {
    test(testCase.name, async () => {
      const expected = runNative(testCase.args, testCase.files);
      assertSameRun(await tool.run(testCase.args, testCase.files), expected);
    });
  }
});

// The page offers to convert an army file back by the kind of the check's
// line, whatever its words.
describe("the page's repair follows the kind of the module's check --json", () => {
  test('an ANSI and a UTF-8 file get their conversions, the others none', async () => {
    await import('../repair.js');
    const { repair } = globalThis.vortranePage;
    const files = {
      ...sampleFiles,
      'army3-1.txt': bytes(sampleArmy(1), 'Unit=M\xe4nner\r\n'),
      'army3-2.txt': bytes(sampleArmy(2), 'Unit=M\xc3\xa4nner\r\n'),
      'army3-3.txt': latin(Buffer.from(sampleArmy(3)).toString('latin1').replace(/\t/g, '  ')),
    };
    const { lines } = JSON.parse((await tool.run(['check', '--json', '3'], files)).stdout);
    const offers = Object.fromEntries(lines.map((line) => [line.file, repair.offerFor(line.kind)?.from ?? null]));
    assert.deepEqual(offers, { 'army3-1.txt': 'ansi', 'army3-2.txt': 'utf-8', 'army3-3.txt': null });
    const others = ['missing', 'unreadable', 'too-large', 'mark', 'byte-order-mark', 'utf-16', 'too-few-armies', 'negative-tail', 'layout', 'many-tags', 'origin-other-save', 'origin-changed', 'tabs', 'line-ends', 'lone-cr', 'read-back', 'run'];
    for (const kind of others) assert.equal(repair.offerFor(kind), null, kind);
  });
});

// The page edits the armies itself; the module starts no editor.
describe('edit in the browser', () => {
  test('gives one line and exit code 2, and writes nothing', async () => {
    const run = await tool.run(['edit', '3', '1'], sampleFiles);
    assert.equal(run.exitCode, 2);
    assert.equal(run.stdout, '');
    assert.equal(
      run.stderr,
      'vortrane: edit starts the editor of VISUAL or EDITOR, which the browser cannot; edit the armies in the page.\n',
    );
    assert.deepEqual(sortedFiles(run.files), sortedFiles(sampleFiles));
  });
});

describe('each run starts from the program state at start', () => {
  test('a run after others gives what it gives alone', async () => {
    const files = { 'savegame.3': fourArmies };
    for (const earlier of cases) await tool.run(earlier.args, earlier.files);
    assertSameRun(await tool.run(['build', '3'], edited('3', fourArmies, {})), runNative(['build', '3'], edited('3', fourArmies, {})));
    assertSameRun(await tool.run(['show', '3'], files), runNative(['show', '3'], files));
  });

  test('the files handed in are not changed by the run', async () => {
    const save = fourArmies.slice();
    await tool.run(['extract', '3'], { 'savegame.3': save });
    assert.deepEqual(save, fourArmies);
  });
});

describe('the JSON documents parse in JavaScript as the saves hold them', () => {
  test('show --json of the sample save', async () => {
    const map = JSON.parse((await tool.run(['show', '--json', '3'], { 'savegame.3': sampleSave })).stdout);
    assert.deepEqual(
      map.tags.map((tag) => [tag.offset, String.fromCharCode(tag.digit), tag.army]),
      [[300, '1', 1], [424, '2', 2], [502, '3', 3], [600, '4', 4]],
    );
    assert.deepEqual(map.head, { length: 300 });
    assert.equal(map.tail.chunk, 'marker after the pad byte');
  });

  test('list --json decodes the mission by code page 437 and the name as UTF-8', async () => {
    const mission = '\t\x01\x7f\x84\xe1"\\';
    const files = { 'savegame.\u00e4': arrangedSave(head(mission, 7), dosArmies(), '') };
    const rows = JSON.parse((await tool.run(['list', '--json'], files)).stdout);
    assert.deepEqual(rows, [{ savefile: 'savegame.\u00e4', mission: '\t\x01\x7f\u00e4\u00df"\\'.padEnd(32, ' '), money: 7 }]);
  });
});

describe('run() refuses files it cannot put into its directory as they are', () => {
  const refused = [
    ...['', '.', '..', '../savegame.3', 'sub/savegame.3', 'nul\0.txt'].map((name) => [name, sampleSave]),
    ['savegame.3', 'text rather than bytes'],
    ['savegame.3', Array.from(sampleSave)],
  ];
  for (const [name, content] of refused) {
    test(`${JSON.stringify(name)} holding ${content.constructor.name}`, async () => {
      await assert.rejects(tool.run([], { [name]: content }), TypeError);
    });
  }
});

describe("the module's glyphs are the console's", () => {
  test('each byte of a mission name is shown as its glyph', async () => {
    const files = {};
    for (let first = 0x80; first < 0x100; first += 32) {
      const mission = String.fromCharCode(...Array.from({ length: 32 }, (_, i) => first + i));
      files[`savegame.${first}`] = arrangedSave(head(mission, 0), [armyData('')], '');
    }
    const shown = runNative([], files).stdout;
    for (let first = 0x80; first < 0x100; first += 32) {
      assert.ok(shown.includes(tool.glyphs.slice(first, first + 32).join('')), `bytes from ${first}`);
    }
  });

  test('no two bytes but the zero byte and the blank look alike', () => {
    const others = tool.glyphs.slice(1);
    assert.equal(new Set(others).size, others.length);
    assert.equal(tool.glyphs[0x00], tool.glyphs[0x20]);
  });
});

describe('the classic script gives the same module', () => {
  test('vortrane.js defines createVortrane with the same run()', async () => {
    const script = readFileSync(modulePath.replace(/\.mjs$/, '.js'), 'utf8');
    const context = vm.createContext({ atob, TextDecoder, WebAssembly, console });
    vm.runInContext(script, context);
    const classic = await context.createVortrane();
    const files = { 'savegame.3': sampleSave };
    assertSameRun(await classic.run(['extract', '3'], files), runNative(['extract', '3'], files));
  });
});

describe('a save of 64 MiB', () => {
  test('builds in the module as in the native program', async () => {
    const tail = new Uint8Array(64 << 20).fill(0x41);
    const files = edited('3', arrangedSave(head('Big', 1), dosArmies(), tail), {});
    const built = await tool.run(['build', '3'], files);
    assert.equal(built.exitCode, 0, built.stderr);
    assertSameRun(built, runNative(['build', '3'], files));
  });
});

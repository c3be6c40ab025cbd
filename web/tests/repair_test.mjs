// The conversions of army files saved in another code page (repair.js):
// only the lines that differ from the army as extracted are converted, a
// byte that is no character of that code page stays, and each character
// code page 437 lacks is named.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import '../repair.js';

const { repair } = globalThis.vortranePage;

// The console's table of code page 437: ASCII as itself, the zero byte as
// a blank, the control bytes and the upper half as their glyphs.
const controls = '\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC';
const upper =
  '\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5' +
  '\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192' +
  '\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB' +
  '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510' +
  '\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567' +
  '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580' +
  '\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229' +
  '\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0';
const glyphs = Array.from({ length: 256 }, (_, byte) =>
  byte === 0 ? ' ' : byte < 0x20 ? controls[byte - 1] : byte < 0x7f ? String.fromCharCode(byte) : byte === 0x7f ? '\u2302' : upper[byte - 0x80],
);

const bytes = (latin1) => new Uint8Array(Buffer.from(latin1, 'latin1'));
const latin1 = (made) => Buffer.from(made).toString('latin1');
const utf8 = (textOf) => Buffer.from(textOf, 'utf8').toString('latin1');

// Code page 437's ä is 84; the army holds it on its second line.
const army = '[MERCA]\r\nName=M\x84nner\r\nGold=5\r\n';

test('converts the lines that differ from the army, and leaves those it holds', () => {
  const cases = [
    {
      what: 'a line added in UTF-8',
      from: 'utf-8',
      file: `${army}Unit=${utf8('Jäger')}\r\n`,
      converted: `${army}Unit=J\x84ger\r\n`,
      lines: [4],
    },
    {
      // nano keeps the byte it cannot read and writes the new letter in UTF-8.
      what: "a code page 437 letter left beside a UTF-8 one",
      from: 'utf-8',
      file: `[MERCA]\r\nName=M\x84nner ${utf8('ö')}\r\nGold=5\r\n`,
      converted: '[MERCA]\r\nName=M\x84nner \x94\r\nGold=5\r\n',
      lines: [2],
    },
    {
      what: 'a line added in code page 1252',
      from: 'ansi',
      file: `${army}Unit=J\xE4ger \xD6l\r\n`,
      converted: `${army}Unit=J\x84ger \x99l\r\n`,
      lines: [4],
    },
    {
      what: 'a line the army holds, with other line ends',
      from: 'ansi',
      file: '[MERCA]\nName=M\x84nner\nGold=6\xB0\n',
      converted: '[MERCA]\nName=M\x84nner\nGold=6\xF8\n',
      lines: [3],
    },
    {
      what: 'UTF-8 that is not well formed',
      from: 'utf-8',
      file: `${army}A=\xC0\x80 \xED\xA0\x80 \xC3 \xE2\x82\r\n`,
      converted: `${army}A=\xC0\x80 \xED\xA0\x80 \xC3 \xE2\x82\r\n`,
      lines: [],
    },
  ];
  for (const { what, from, file, converted, lines } of cases) {
    const done = repair.convert(bytes(file), bytes(army), from, glyphs);
    assert.equal(latin1(done.bytes), converted, what);
    assert.deepEqual(done.converted, lines, what);
    assert.deepEqual(done.named, [], what);
  }
});

test('names each character code page 437 lacks, and the one an editor put for a byte it lost, and keeps their bytes', () => {
  const cases = [
    { from: 'utf-8', line: `Gold=5${utf8('€')}${utf8('\uFFFD')}${utf8('\u{1F600}')}${utf8('ü')}`, kept: `Gold=5${utf8('€')}${utf8('\uFFFD')}${utf8('\u{1F600}')}\x81`, named: ['€', '\uFFFD', '\u{1F600}'] },
    // 84 is „ in 1252, which code page 437 lacks; 81 stands for nothing there.
    { from: 'ansi', line: 'Gold=\x84\x81\x80\xFC', kept: 'Gold=\x84\x81\x80\x81', named: ['\u201E', '\u20AC'] },
  ];
  for (const { from, line, kept, named } of cases) {
    const done = repair.convert(bytes(`${army}${line}`), bytes(army), from, glyphs);
    assert.equal(latin1(done.bytes), `${army}${kept}`, from);
    assert.deepEqual(done.named, named.map((character) => ({ line: 4, character })), from);
    assert.deepEqual(done.converted, [4], from);
  }
});

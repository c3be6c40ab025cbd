// Army files that an editor saved in another code page than the game's,
// converted back into code page 437: from UTF-8, or from Windows' ANSI
// code page (1252). Only the lines that differ from the army as extracted
// are converted, as a line the army holds as it was never passed through
// that code page: code page 437's ä is 84, which 1252 would read as „.
'use strict';

(function (page) {
  const kLineFeed = 0x0a;
  const kReturn = 0x0d;
  const kFirstHigh = 0x80;
  // Code page 1252 from 80 to 9F; from A0 on it is Latin-1. The five bytes
  // it leaves out (81 8D 8F 90 9D) stay as they are.
  const kWindows80 =
    '\u20AC\0\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\0\u017D\0' +
    '\0\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\0\u017E\u0178';

  // The code page 437 byte of each character the console shows for a byte
  // outside ASCII, from the console's table.
  function byteTable(glyphs) {
    const table = new Map();
    for (let byte = 1; byte < 256; ++byte) {
      if (byte >= 0x20 && byte < 0x7f) continue;
      table.set(glyphs[byte], byte);
    }
    return table;
  }

  // The well-formed UTF-8 sequence at `at` as [code point, length], or
  // null, with the bounds the tool reads them by (RFC 3629): no overlong
  // form, no surrogate, nothing above U+10FFFF.
  function utf8At(bytes, at) {
    const lead = bytes[at];
    const [length, lowest, highest] =
      lead >= 0xc2 && lead <= 0xdf ? [2, 0x80, 0xbf]
        : lead === 0xe0 ? [3, 0xa0, 0xbf]
          : lead === 0xed ? [3, 0x80, 0x9f]
            : lead >= 0xe1 && lead <= 0xef ? [3, 0x80, 0xbf]
              : lead === 0xf0 ? [4, 0x90, 0xbf]
                : lead === 0xf4 ? [4, 0x80, 0x8f]
                  : lead >= 0xf1 && lead <= 0xf3 ? [4, 0x80, 0xbf]
                    : [0];
    if (length === 0 || at + length > bytes.length) return null;
    let point = lead & (0xff >> (length + 1));
    for (let next = 1; next < length; ++next) {
      const byte = bytes[at + next];
      const [low, high] = next === 1 ? [lowest, highest] : [0x80, 0xbf];
      if (byte < low || byte > high) return null;
      point = (point << 6) | (byte & 0x3f);
    }
    return [point, length];
  }

  // The character at `at` in the code page `from`, with the bytes it takes;
  // null for a byte that stands for no character there.
  function characterAt(bytes, at, from) {
    if (from === 'utf-8') {
      const found = utf8At(bytes, at);
      return found && [String.fromCodePoint(found[0]), found[1]];
    }
    const byte = bytes[at];
    const character = byte < 0xa0 ? kWindows80[byte - kFirstHigh] : String.fromCharCode(byte);
    return character === '\0' ? null : [character, 1];
  }

  // A line's bytes as a text to compare, a piece at a time, as a line may
  // hold more bytes than a call takes arguments.
  function lineText(bytes, start, end) {
    let made = '';
    for (let at = start; at < end; at += 0x8000) made += String.fromCharCode.apply(null, bytes.subarray(at, Math.min(end, at + 0x8000)));
    return made;
  }

  // Each line of `bytes`: where it starts, where its text ends (before a
  // CR LF or an LF) and where its line end ends.
  function linesOf(bytes) {
    const lines = [];
    for (let start = 0; start < bytes.length; ) {
      const feed = bytes.indexOf(kLineFeed, start);
      const next = feed < 0 ? bytes.length : feed + 1;
      const end = feed < 0 ? next : feed > start && bytes[feed - 1] === kReturn ? feed - 1 : feed;
      lines.push({ start, end, next });
      start = next;
    }
    return lines;
  }

  // Converts the lines of `edited` that `extracted` does not hold from
  // `from` ('utf-8' or 'ansi') into code page 437, by the console's table
  // `glyphs`. A byte that is no character there, such as a code page 437
  // letter left beside UTF-8 letters, stays; so does a character that code
  // page 437 lacks, and U+FFFD, which an editor put for a byte it could
  // not read: `named` lists them by line. Returns { bytes, converted (the
  // numbers of the lines converted), named: [{ line, character }] }.
  function convert(edited, extracted, from, glyphs) {
    const table = byteTable(glyphs);
    const kept = new Set(linesOf(extracted).map(({ start, end }) => lineText(extracted, start, end)));
    // Nothing converted is longer than what it was.
    const out = new Uint8Array(edited.length);
    let size = 0;
    const put = (bytes) => {
      out.set(bytes, size);
      size += bytes.length;
    };
    const converted = [];
    const named = [];
    linesOf(edited).forEach(({ start, end, next }, index) => {
      const line = index + 1;
      if (kept.has(lineText(edited, start, end))) {
        put(edited.subarray(start, next));
        return;
      }
      let changed = false;
      for (let at = start; at < end; ) {
        const found = edited[at] >= kFirstHigh ? characterAt(edited, at, from) : null;
        if (!found) {
          out[size++] = edited[at++];
          continue;
        }
        const [character, length] = found;
        const byte = table.get(character);
        if (byte === undefined) {
          named.push({ line, character });
          put(edited.subarray(at, at + length));
        } else {
          out[size++] = byte;
          changed = changed || length !== 1 || byte !== edited[at];
        }
        at += length;
      }
      put(edited.subarray(end, next));
      if (changed) converted.push(line);
    });
    return { bytes: out.slice(0, size), converted, named };
  }

  // What the page offers beside a finding of the check, by its kind (the
  // manual's list): a file saved in another code page gets a button that
  // converts it back; any other kind, nothing.
  const kOffers = new Map([
    ['ansi', { from: 'ansi', name: "Windows' ANSI code page", button: "Convert the changed lines from Windows' ANSI code page" }],
    ['utf-8', { from: 'utf-8', name: 'UTF-8', button: 'Convert the changed lines from UTF-8' }],
  ]);

  function offerFor(kind) {
    return kOffers.get(kind) ?? null;
  }

  page.repair = { convert, offerFor };
})((globalThis.vortranePage ??= {}));

// A ZIP writer for the army files of an extraction, and the CRC-32 it
// needs, which also tells one savefile from another. Entries are stored as
// they are: army files are small, and a stored entry is the file's bytes
// unchanged.
'use strict';

(function (page) {
  const kLocalHeader = 0x04034b50;
  const kCentralHeader = 0x02014b50;
  const kEndOfCentral = 0x06054b50;
  const kVersion = 20;
  // Bit 11: the names are UTF-8.
  const kUtf8Names = 0x0800;
  const kDosEpoch = 1980;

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
    const date = ((when.getFullYear() - kDosEpoch) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
    return [time, date];
  }

  // Little-endian fields: [value, width in bytes], in order.
  function fields(list) {
    const size = list.reduce((sum, [, width]) => sum + width, 0);
    const view = new DataView(new ArrayBuffer(size));
    let at = 0;
    for (const [value, width] of list) {
      if (width === 4) view.setUint32(at, value, true);
      else view.setUint16(at, value, true);
      at += width;
    }
    return new Uint8Array(view.buffer);
  }

  function joined(parts) {
    const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }

  // entries: [{ name, bytes }] in the order they go into the archive.
  function zipStored(entries, when = new Date()) {
    const [time, date] = dosTimeAndDate(when);
    const encoder = new TextEncoder();
    const locals = [];
    const centrals = [];
    let offset = 0;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32(entry.bytes);
      const size = entry.bytes.length;
      const common = [[kUtf8Names, 2], [0, 2], [time, 2], [date, 2], [crc, 4], [size, 4], [size, 4], [name.length, 2], [0, 2]];
      locals.push(fields([[kLocalHeader, 4], [kVersion, 2], ...common]), name, entry.bytes);
      centrals.push(
        fields([[kCentralHeader, 4], [kVersion, 2], [kVersion, 2], ...common, [0, 2], [0, 2], [0, 2], [0, 4], [offset, 4]]),
        name,
      );
      offset += locals.slice(-3).reduce((sum, part) => sum + part.length, 0);
    }
    const central = joined(centrals);
    const end = fields([
      [kEndOfCentral, 4], [0, 2], [0, 2], [entries.length, 2], [entries.length, 2],
      [central.length, 4], [offset, 4], [0, 2],
    ]);
    return joined([...locals, central, end]);
  }

  page.zip = { crc32, zipStored };
})((globalThis.vortranePage ??= {}));

// Savefiles built to order for the tests of the module and the page: a head
// with a mission name and money, army records, and a tail.

export const kMissionNameOffset = 20;
export const kMoneyOffset = 240;
export const kHeadSize = 256;

export function bytes(...parts) {
  const chunks = parts.map((part) =>
    typeof part === 'string' ? Buffer.from(part, 'latin1') : Buffer.from(part),
  );
  return new Uint8Array(Buffer.concat(chunks));
}

export function le16(value) {
  return bytes([value & 0xff, (value >> 8) & 0xff]);
}

// A head of kHeadSize bytes holding the mission name (latin1 bytes, cut or
// padded with blanks to 32) and the money.
export function head(mission, money) {
  const made = new Uint8Array(kHeadSize).fill(0x2e);
  const name = bytes(mission.padEnd(32, ' ').slice(0, 32));
  made.set(name, kMissionNameOffset);
  made.set(le16(money), kMoneyOffset);
  return made;
}

// "[MERCA" and then `rest`: the data of a valid army record.
export function armyData(rest) {
  return bytes('[MERCA', rest);
}

// A record under a header with the given digit and a length of the data's
// size, or of `length` where given.
export function armyRecord(digit, data, length = data.length) {
  return bytes('RMY', digit, le16(length), [0, 0], data);
}

// Head, the armies with digits 1, 2, ... and a pad byte before each that
// would start at an odd offset, a pad byte where needed, then "M" and the
// rest of the tail.
export function arrangedSave(headBytes, armies, tailAfterMarker) {
  const parts = [headBytes];
  let size = headBytes.length;
  armies.forEach((data, index) => {
    if (index > 0 && size % 2 !== 0) {
      parts.push([0]);
      size += 1;
    }
    const record = armyRecord(String(1 + (index % 8)), data);
    parts.push(record);
    size += record.length;
  });
  if (size % 2 !== 0) parts.push([0]);
  return bytes(...parts, 'M', tailAfterMarker);
}

// Four armies in the style the game writes: DOS line ends and tabs.
export function dosArmies(count = 4) {
  return Array.from({ length: count }, (_, index) =>
    armyData(`]\r\nName\tLegion ${index + 1}\r\nMen\t${100 + index * 25}\r\n`),
  );
}

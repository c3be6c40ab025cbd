// The map of the save: head, army records and tail in file order, to
// scale, from the JSON of `show`. Each part and each tag mark can take the
// focus, and a focus, a tap or a pointer names its offsets below the map;
// the map is one stop for Tab, and the arrow keys go from part to part.
'use strict';

(function (page) {
  const { countOf } = page.dom;
  const kArmyHeaderSize = 8;
  const kSvg = 'http://www.w3.org/2000/svg';
  const kMapWidth = 960;
  const kMarkHeight = 14;
  const kBarTop = 18;
  const kBarHeight = 40;
  // The narrowest an area is drawn, so that a record of a few bytes in a
  // save of megabytes still shows, with its number.
  const kMinimumAreaWidth = 18;

  function offsetText(offset) {
    return `${offset} (0x${offset.toString(16).toUpperCase()})`;
  }

  function describeSpan(name, start, end) {
    return `${name}: offset ${offsetText(start)} to ${end}, ${countOf(end - start, 'byte')}`;
  }

  // The file cut into areas in file order: the head, each army record,
  // the tail from where `show` says, and whatever lies between them. A
  // record that starts inside another is left to its tag mark.
  function mapAreas(map) {
    const areas = [];
    const tailStart = map.tail ? map.tail.start : -1;
    const hasArmies = map.tags.some((tag) => tag.army !== null);
    let position = 0;
    const fill = (end) => {
      if (end <= position) return;
      const inTail = tailStart >= 0 && position >= tailStart;
      const name = inTail ? 'tail' : hasArmies ? 'between the records' : 'no army record';
      areas.push({ kind: inTail ? 'tail' : 'pad', start: position, end, label: describeSpan(name, position, end) });
      position = end;
    };
    if (map.head) {
      areas.push({ kind: 'head', start: 0, end: map.head.length, label: describeSpan('head', 0, map.head.length) });
      position = map.head.length;
    }
    for (const tag of map.tags) {
      if (tag.army === null || tag.offset < position) continue;
      if (tailStart > position && tag.offset > tailStart) fill(tailStart);
      fill(tag.offset);
      const end = Math.min(map.size, tag.offset + kArmyHeaderSize + tag.present);
      const inTail = tailStart >= 0 && tag.offset >= tailStart;
      const name = `army ${tag.army}${inTail ? ', in the tail, built in place' : ''}`;
      areas.push({ kind: 'army', army: tag.army, start: tag.offset, end, label: describeSpan(name, tag.offset, end) });
      position = end;
    }
    if (tailStart > position) fill(tailStart);
    fill(map.size);
    return areas;
  }

  // Each area gets its share of the width by its length, at least the
  // minimum; the function returned places an offset inside its area.
  function scaleAreas(areas, size) {
    const spare = Math.max(0, kMapWidth - kMinimumAreaWidth * areas.length);
    const scale = size > 0 ? spare / size : 0;
    let x = 0;
    for (const area of areas) {
      area.x = x;
      area.width = kMinimumAreaWidth + (area.end - area.start) * scale;
      x += area.width;
    }
    return (offset) => {
      const area = areas.find((candidate) => offset < candidate.end) || areas[areas.length - 1];
      if (!area) return 0;
      const share = (Math.min(offset, area.end) - area.start) / Math.max(1, area.end - area.start);
      return area.x + share * area.width;
    };
  }

  function svgElement(tag, attributes, text) {
    const made = document.createElementNS(kSvg, tag);
    for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
    if (text !== undefined) made.textContent = text;
    return made;
  }

  // A part that names itself when pointed at, tapped or given the focus,
  // below the map; its name is that label alone, so that a screen reader
  // reads it once.
  function named(shape, label, detail) {
    shape.setAttribute('aria-label', label);
    const show = () => {
      detail.textContent = label;
    };
    for (const type of ['focus', 'click', 'pointerenter']) shape.addEventListener(type, show);
    return shape;
  }

  // One stop for Tab, so that the editors are not a dozen stops away; the
  // arrow keys, Home and End go through the parts in file order.
  function rove(svg, parts) {
    parts.forEach((part, at) => part.setAttribute('tabindex', at === 0 ? '0' : '-1'));
    svg.addEventListener('keydown', (event) => {
      const at = parts.indexOf(event.target);
      const steps = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: parts.length - 1 };
      if (at < 0 || !(event.key in steps)) return;
      event.preventDefault();
      const next = parts[Math.max(0, Math.min(parts.length - 1, steps[event.key]))];
      parts[at].setAttribute('tabindex', '-1');
      next.setAttribute('tabindex', '0');
      next.focus();
    });
  }

  function drawMap(picture, detail, map) {
    const areas = mapAreas(map);
    const x = scaleAreas(areas, map.size);
    const width = areas.reduce((sum, area) => sum + area.width, 0) || kMapWidth;
    const svg = svgElement('svg', {
      viewBox: `0 0 ${width.toFixed(2)} ${kBarTop + kBarHeight + 4}`,
      role: 'group',
      'aria-label': 'The parts of the save in file order; the map as text follows.',
    });
    const parts = [];
    for (const area of areas) {
      const attributes = { x: area.x.toFixed(2), y: kBarTop, width: area.width.toFixed(2), height: kBarHeight, class: area.kind };
      parts.push({ at: area.x, shape: named(svgElement('rect', attributes), area.label, detail) });
      svg.append(parts[parts.length - 1].shape);
      if (area.army === undefined) continue;
      const middle = (area.x + area.width / 2).toFixed(2);
      const number = { x: middle, y: kBarTop + kBarHeight / 2 + 5, class: `number ${area.kind}`, 'aria-hidden': 'true' };
      svg.append(svgElement('text', number, String(area.army)));
    }
    for (const tag of map.tags) {
      const at = x(tag.offset);
      const verdict = tag.army !== null ? `army ${tag.army}` : tag.reason;
      const label = `tag at offset ${offsetText(tag.offset)}: ${verdict}`;
      const mark = svgElement('path', { d: `M ${(at - 4).toFixed(2)} 2 h 8 l -4 ${kMarkHeight} z`, class: tag.army !== null ? 'army' : 'invalid' });
      parts.push({ at, shape: named(mark, label, detail) });
      svg.append(mark);
    }
    rove(svg, parts.sort((a, b) => a.at - b.at).map((part) => part.shape));
    picture.replaceChildren(svg);
    detail.textContent = 'Point at, tap or tab to a part for its offsets.';
  }

  page.map = { mapAreas, drawMap };
})((globalThis.vortranePage ??= {}));

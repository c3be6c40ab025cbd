// The page's small helpers for the document: an element by id, a new
// element holding text (never markup), and a count in words.
'use strict';

(function (page) {
  const $ = (id) => document.getElementById(id);

  function element(tag, content, className) {
    const made = document.createElement(tag);
    if (content !== undefined) made.textContent = content;
    if (className) made.className = className;
    return made;
  }

  function countOf(count, noun, plural = `${noun}s`) {
    return `${count.toLocaleString('en')} ${count === 1 ? noun : plural}`;
  }

  page.dom = { $, element, countOf };
})((globalThis.vortranePage ??= {}));

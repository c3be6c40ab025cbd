// Joins the emscripten runtime, the module's bytes and module.js into the
// two forms of the module: vortrane.mjs, an ES module for node and for
// pages served over HTTP, and vortrane.js, a classic script that defines
// createVortrane for the page, which browsers also load from file://.
//
// usage: node bundle.mjs RUNTIME.js MODULE.wasm module.js OUT_DIR
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';

const [runtimePath, wasmPath, wrapperPath, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node bundle.mjs RUNTIME.js MODULE.wasm module.js OUT_DIR');
  process.exit(2);
}

const body = [
  readFileSync(runtimePath, 'utf8'),
  `const vortraneWasm = "${readFileSync(wasmPath).toString('base64')}";`,
  readFileSync(wrapperPath, 'utf8'),
].join('\n');

// Written beside its place and renamed, so that a failed build never
// leaves half a module.
function writeWhole(name, text) {
  const path = join(outDir, name);
  writeFileSync(`${path}.part`, text);
  renameSync(`${path}.part`, path);
}

writeWhole('vortrane.mjs', `${body}\nexport default createVortrane;\n`);
writeWhole(
  'vortrane.js',
  `(function () {\n${body}\nglobalThis.createVortrane = createVortrane;\n})();\n`,
);

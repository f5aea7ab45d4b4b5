#!/usr/bin/env node
// node tools/release-host/make-release.mjs --installer <file> --dir <release dir>
//      --version <x.y.z> [--file-name <name>] [--key testprime|testalt]
import { parseArgs } from 'node:util';
import { makeRelease } from './lib/release.mjs';

const { values } = parseArgs({
  options: {
    installer: { type: 'string' }, dir: { type: 'string' }, version: { type: 'string' },
    'file-name': { type: 'string' }, key: { type: 'string', default: 'testprime' },
  },
});
if (!values.installer || !values.dir || !values.version) {
  console.error('usage: make-release.mjs --installer <file> --dir <dir> --version <x.y.z> [--file-name n] [--key k]');
  process.exit(2);
}
const r = makeRelease({ installer: values.installer, dir: values.dir, version: values.version,
  fileName: values['file-name'], keyName: values.key });
console.log(JSON.stringify(r));

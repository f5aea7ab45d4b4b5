// Builds a release folder from an installer file: the installer, latest.yml
// naming it with its size and SHA-512, and latest.yml.sig signed with a test key.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..', '..');
export const testKeys = {
  testprime: join(repoRoot, 'tests/fixtures/keys/test-primary.pem'),
  testalt: join(repoRoot, 'tests/fixtures/keys/test-secondary.pem'),
};

// The detached signature file for `feedBytes`, made with a PKCS#8 Ed25519 key.
export function signFeed(feedBytes, keyName = 'testprime', keyPath = testKeys[keyName]) {
  const key = createPrivateKey(readFileSync(keyPath));
  const signature = sign(null, feedBytes, key).toString('base64');
  return `key: ${keyName}\nsignature: ${signature}\n`;
}

export function feedText({ version, fileName, sha512, size }) {
  return [
    `version: ${version}`,
    'files:',
    `  - url: ${fileName}`,
    `    sha512: ${sha512}`,
    `    size: ${size}`,
    `path: ${fileName}`,
    `sha512: ${sha512}`,
    `releaseDate: '${new Date(0).toISOString()}'`,
    '',
  ].join('\n');
}

// The program's version rule: three numbers of 1 to 6 digits without leading
// zeros. A feed with any other version is refused by every client, so the
// test host never publishes one (tesmarind-feed release refuses it too).
const versionRule = /^(0|[1-9][0-9]{0,5})\.(0|[1-9][0-9]{0,5})\.(0|[1-9][0-9]{0,5})$/;

// Writes <dir>/<installer name>, <dir>/latest.yml and <dir>/latest.yml.sig.
// The file name is not held to the program's rule here: the host's own tests
// publish names with spaces to exercise its URL handling.
export function makeRelease({ installer, dir, version, fileName = basename(installer), keyName = 'testprime' }) {
  if (!versionRule.test(String(version))) {
    throw new Error(`version ${version} breaks the version rule: three numbers of 1 to 6 digits without leading zeros`);
  }
  mkdirSync(dir, { recursive: true });
  const bytes = readFileSync(installer);
  if (resolve(installer) !== resolve(join(dir, fileName))) copyFileSync(installer, join(dir, fileName));
  const sha512 = createHash('sha512').update(bytes).digest('base64');
  const feed = Buffer.from(feedText({ version, fileName, sha512, size: bytes.length }));
  writeFileSync(join(dir, 'latest.yml'), feed);
  writeFileSync(join(dir, 'latest.yml.sig'), signFeed(feed, keyName));
  return { dir, version, fileName, size: bytes.length, sha512 };
}

// The version and file named by a release folder's latest.yml (enough for routing).
export function readRelease(dir) {
  const text = readFileSync(join(dir, 'latest.yml'), 'utf8');
  const value = (key) => (text.match(new RegExp(`^${key}:\\s*(.*?)\\s*$`, 'm')) || [])[1];
  return { version: value('version'), fileName: value('path') };
}

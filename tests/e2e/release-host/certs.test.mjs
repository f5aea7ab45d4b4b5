// The test CA's own signature as Wine's TLS needs it: both ECDSA integers of
// full length (Wine refuses a chain whose root carries a short one). Read
// from the DER by openssl, not by the code under test.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { ensureCa } from '../../../tools/release-host/lib/certs.mjs';
import { repoRoot } from '../../../tools/release-host/lib/release.mjs';

mkdirSync(join(repoRoot, 'build'), { recursive: true });
const dir = mkdtempSync(join(repoRoot, 'build', 'ca-test-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const openssl = (args, cwd = dir) => execFileSync('openssl', args, { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

// The byte lengths of r and s of the certificate's signature, from openssl's
// own parse of the DER (its hex drops leading zeros, so a short one shows).
function signatureIntegers(certPath) {
  const outer = openssl(['asn1parse', '-in', certPath]).trim().split('\n');
  const bits = outer.filter((l) => /BIT STRING/.test(l)).at(-1);
  const offset = bits.trim().split(':')[0];
  const inner = openssl(['asn1parse', '-in', certPath, '-strparse', offset]);
  const integers = [...inner.matchAll(/INTEGER\s*:([0-9A-F]+)/g)].map((m) => Math.ceil(m[1].length / 2));
  assert.equal(integers.length, 2, inner);
  return integers;
}

test('a CA made many times always carries a full-length self-signature', () => {
  for (let i = 0; i < 120; i++) {
    const ca = ensureCa(join(dir, `many-${i}`));
    assert.deepEqual(signatureIntegers(ca.certPath), [32, 32], `CA ${i}`);
  }
});

test('a kept CA folder whose certificate has a short signature integer gets the same key signed again', () => {
  // A self-signed certificate with a short integer, drawn as a fault of the
  // kind Wine refuses (about one in 128 signatures); bounded far beyond need.
  const folder = join(dir, 'short');
  mkdirSync(folder);
  openssl(['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-out', 'ca.key'], folder);
  let found = false;
  for (let i = 0; i < 4000 && !found; i++) {
    openssl(['req', '-x509', '-new', '-key', 'ca.key', '-sha256', '-days', '1', '-subj', '/CN=short', '-out', 'draw.pem'], folder);
    found = signatureIntegers(join(folder, 'draw.pem')).some((n) => n < 32);
  }
  assert.ok(found, 'a short signature was drawn');
  copyFileSync(join(folder, 'draw.pem'), join(folder, 'ca.pem'));
  const key = readFileSync(join(folder, 'ca.key'), 'utf8');

  const ca = ensureCa(folder);
  assert.deepEqual(signatureIntegers(ca.certPath), [32, 32]);
  assert.equal(readFileSync(ca.keyPath, 'utf8'), key, 'the CA keeps its key');
  assert.notEqual(ca.certPem, readFileSync(join(folder, 'draw.pem'), 'utf8'));
  // The DER handed to the prefix is the new certificate.
  const der = openssl(['x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'check.der'], folder);
  assert.equal(der, '');
  assert.ok(readFileSync(join(folder, 'check.der')).equals(readFileSync(ca.derPath)));
});

test('release hosts starting side by side on one new CA folder all get the same CA, whose key matches it', async () => {
  const folder = join(dir, 'shared');
  const certs = new URL('../../../tools/release-host/lib/certs.mjs', import.meta.url).href;
  const script = `import { ensureCa } from ${JSON.stringify(certs)}; console.log(ensureCa(process.argv[1]).sha1);`;
  const made = await Promise.all(Array.from({ length: 6 }, () => new Promise((resolve, reject) => {
    execFile(process.execPath, ['--input-type=module', '-e', script, folder], { timeout: 60000 },
      (error, stdout, stderr) => (error ? reject(new Error(stderr || error.message)) : resolve(stdout.trim())));
  })));
  assert.equal(new Set(made).size, 1, made.join(' '));
  const publicOf = (args) => openssl(args, folder);
  assert.equal(publicOf(['x509', '-in', 'ca.pem', '-noout', '-pubkey']), publicOf(['pkey', '-in', 'ca.key', '-pubout']));
  openssl(['x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'check.der'], folder);
  assert.ok(readFileSync(join(folder, 'check.der')).equals(readFileSync(join(folder, 'ca.der'))));
});

// Throwaway certificate authorities and server certificates, made with the
// openssl command at run time. A CA folder is reused when it already holds a
// CA, so a Wine prefix that trusts it keeps trusting it across runs.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Release hosts of tests running side by side share one CA folder: the CA is
// made under a lock, and each file is put in place by a rename, so that no
// host or trust import reads a half-written file or a key that does not
// match its certificate. A lock whose holder has died is taken over.
function withCaLock(dir, fn) {
  const lock = join(dir, '.lock');
  const deadline = Date.now() + 60000;
  for (;;) {
    try {
      writeFileSync(lock, String(process.pid), { flag: 'wx' });
      break;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
      const holder = Number(readFileSync(lock, { encoding: 'utf8', flag: 'a+' }));
      if (holder && !alive(holder)) { rmSync(lock, { force: true }); continue; }
      if (Date.now() > deadline) throw new Error(`${lock} held by process ${holder} for 60 s`);
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
  try {
    return fn();
  } finally {
    rmSync(lock, { force: true });
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

// Runs openssl with its output in `name`.new, then renames it to `name`.
function opensslInto(dir, name, args) {
  openssl([...args, '-out', `${name}.new`], dir);
  renameSync(join(dir, `${name}.new`), join(dir, name));
}

// Returns { dir, certPem, keyPem, certPath, derPath, sha1 } for the CA in `dir`.
export function ensureCa(dir, commonName = 'Tesmarind Test CA (throwaway)') {
  mkdirSync(dir, { recursive: true });
  const certPath = join(dir, 'ca.pem');
  const keyPath = join(dir, 'ca.key');
  const derPath = join(dir, 'ca.der');
  withCaLock(dir, () => {
    if (!existsSync(keyPath)) {
      opensslInto(dir, 'ca.key', ['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:prime256v1']);
    }
    // Wine's chain check verifies the root's own signature too, with the same
    // short-integer fault as for server certificates (see issueServerCert): a
    // CA whose self-signature drew one failed every TLS request of a run. It is
    // signed again (a fresh nonce each time) until both integers are full
    // length; a kept CA folder from before is checked the same way.
    let fresh = false;
    for (let attempt = 0; !existsSync(certPath) || !fullLengthSignature(readFileSync(certPath, 'utf8')); attempt++) {
      if (attempt === 40) throw new Error(`no full-length self-signature for ${certPath} in 40 attempts`);
      opensslInto(dir, 'ca.pem', ['req', '-x509', '-new', '-key', 'ca.key', '-sha256', '-days', '30',
        '-subj', `/CN=${commonName}`, '-addext', 'basicConstraints=critical,CA:TRUE',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
      fresh = true;
    }
    if (fresh || !existsSync(derPath)) opensslInto(dir, 'ca.der', ['x509', '-in', 'ca.pem', '-outform', 'DER']);
  });
  const der = readFileSync(derPath);
  return {
    dir, certPath, keyPath, derPath,
    certPem: readFileSync(certPath, 'utf8'),
    sha1: createHash('sha1').update(der).digest('hex').toUpperCase(),
  };
}

// The two integers of a P-256 ECDSA signature at the end of a certificate,
// as their magnitudes' byte lengths (DER drops leading zeros and may add one
// to keep the number positive).
export function signatureIntegerLengths(pem) {
  const der = Buffer.from(pem.replace(/-----[^-]+-----/g, '').replace(/\s+/g, ''), 'base64');
  // Returns [content length, content start] of the element at `at`.
  const element = (at) => {
    const first = der[at + 1];
    if (first < 0x80) return [first, at + 2];
    let length = 0;
    for (let i = 0; i < (first & 0x7f); i++) length = length * 256 + der[at + 2 + i];
    return [length, at + 2 + (first & 0x7f)];
  };
  const [, certificate] = element(0);
  const [tbsLength, tbs] = element(certificate);
  const [algorithmLength, algorithm] = element(tbs + tbsLength);
  const [, bits] = element(algorithm + algorithmLength);
  const [, signature] = element(bits + 1);  // after the unused-bits byte
  const magnitude = (at) => {
    let [length, start] = element(at);
    const end = start + length;
    while (start < end - 1 && der[start] === 0) start++;
    return [end - start, end];
  };
  const [r, rEnd] = magnitude(signature);
  const [s] = magnitude(rEnd);
  return [r, s];
}

// Both integers of the signature are 32 bytes long (what Wine's TLS needs).
export const fullLengthSignature = (pem) => signatureIntegerLengths(pem).every((length) => length === 32);

// A server certificate for `names` (DNS names; IP addresses allowed), signed by `ca`.
export function issueServerCert(ca, dir, names, stem = 'server') {
  mkdirSync(dir, { recursive: true });
  const san = names.map((n) => (/^[0-9.]+$/.test(n) ? `IP:${n}` : `DNS:${n}`)).join(',');
  writeFileSync(join(dir, `${stem}.ext`),
    `basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n` +
    `extendedKeyUsage=serverAuth\nsubjectAltName=${san}\n`);
  openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-sha256', '-subj', `/CN=${names[0]}`,
    '-keyout', `${stem}.key`, '-out', `${stem}.csr`], dir);
  // Wine 8's TLS refuses the handshake when the CA's signature on the
  // server certificate has an r or s shorter than 32 bytes (a leading zero
  // byte: about one certificate in 128, which Windows accepts). A host that
  // drew one failed every download of a run, so such a certificate is signed
  // again; each signature draws a fresh nonce.
  for (let attempt = 0; attempt < 40; attempt++) {
    openssl(['x509', '-req', '-in', `${stem}.csr`, '-CA', ca.certPath, '-CAkey', ca.keyPath,
      '-CAcreateserial', '-CAserial', join(dir, `${stem}.srl`), '-days', '7', '-sha256',
      '-extfile', `${stem}.ext`, '-out', `${stem}.pem`], dir);
    const certPem = readFileSync(join(dir, `${stem}.pem`), 'utf8');
    if (fullLengthSignature(certPem)) {
      return { certPem, keyPem: readFileSync(join(dir, `${stem}.key`), 'utf8') };
    }
  }
  throw new Error(`no full-length signature for ${stem}.pem in 40 attempts`);
}

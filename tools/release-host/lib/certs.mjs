// Throwaway certificate authorities and server certificates, made with the
// openssl command at run time. A CA folder is reused when it already holds a
// CA, so a Wine prefix that trusts it keeps trusting it across runs.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

// Returns { dir, certPem, keyPem, certPath, derPath, sha1 } for the CA in `dir`.
export function ensureCa(dir, commonName = 'Tesmarind Test CA (throwaway)') {
  mkdirSync(dir, { recursive: true });
  const certPath = join(dir, 'ca.pem');
  const keyPath = join(dir, 'ca.key');
  if (!existsSync(certPath) || !existsSync(keyPath)) {
    openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-sha256', '-days', '30',
      '-subj', `/CN=${commonName}`, '-keyout', 'ca.key', '-out', 'ca.pem',
      '-addext', 'basicConstraints=critical,CA:TRUE',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir);
  }
  const derPath = join(dir, 'ca.der');
  openssl(['x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'ca.der'], dir);
  const der = readFileSync(derPath);
  return {
    dir, certPath, keyPath, derPath,
    certPem: readFileSync(certPath, 'utf8'),
    sha1: createHash('sha1').update(der).digest('hex').toUpperCase(),
  };
}

// A server certificate for `names` (DNS names; IP addresses allowed), signed by `ca`.
export function issueServerCert(ca, dir, names, stem = 'server') {
  mkdirSync(dir, { recursive: true });
  const san = names.map((n) => (/^[0-9.]+$/.test(n) ? `IP:${n}` : `DNS:${n}`)).join(',');
  writeFileSync(join(dir, `${stem}.ext`),
    `basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n` +
    `extendedKeyUsage=serverAuth\nsubjectAltName=${san}\n`);
  openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-sha256', '-subj', `/CN=${names[0]}`,
    '-keyout', `${stem}.key`, '-out', `${stem}.csr`], dir);
  openssl(['x509', '-req', '-in', `${stem}.csr`, '-CA', ca.certPath, '-CAkey', ca.keyPath,
    '-CAcreateserial', '-CAserial', join(dir, `${stem}.srl`), '-days', '7', '-sha256',
    '-extfile', `${stem}.ext`, '-out', `${stem}.pem`], dir);
  return {
    certPem: readFileSync(join(dir, `${stem}.pem`), 'utf8'),
    keyPem: readFileSync(join(dir, `${stem}.key`), 'utf8'),
  };
}

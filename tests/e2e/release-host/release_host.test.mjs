// The test release host itself: what other tests rely on (routes, signature,
// faults, the proxies' host mapping and logs, stopping by itself).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { gunzipSync } from 'node:zlib';
import http from 'node:http';
import net from 'node:net';
import tls from 'node:tls';
import { createPublicKey, verify, createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startReleaseHost } from '../../../tools/release-host/lib/index.mjs';
import { makeRelease, repoRoot } from '../../../tools/release-host/lib/release.mjs';

const base = '/tesmarind/launcher/releases';
const fileName = 'Tesmarind Launcher Setup 1.2.3.exe';
const installerPath = `${base}/download/v1.2.3/${encodeURIComponent(fileName)}`;
let dir;
let installer;
let host;

before(async () => {
  dir = mkdtempSync(join(repoRoot, 'build', 'rh-test-'));
  installer = Buffer.alloc(100000);
  for (let i = 0; i < installer.length; ++i) installer[i] = (i * 7) & 0xff;
  writeFileSync(join(dir, 'in.bin'), installer);
  makeRelease({ installer: join(dir, 'in.bin'), dir: join(dir, 'release'), version: '1.2.3', fileName });
  host = await startReleaseHost({ dir: join(dir, 'release'), lifetimeSeconds: 120 });
});
after(async () => {
  await host.stop();
  rmSync(dir, { recursive: true, force: true });
});

// Opens a TLS connection to name:443 through the CONNECT proxy.
function viaConnect(name) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: host.connectPort, method: 'CONNECT', path: `${name}:443` });
    req.on('connect', (res, socket) => {
      if (res.statusCode !== 200) return reject(new Error(`CONNECT ${res.statusCode}`));
      resolve(tls.connect({ socket, servername: name, ca: readFileSync(host.ca.certPath) }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Opens a TLS connection to name:443 through the SOCKS5 server (name sent to it).
function viaSocks5(name) {
  return new Promise((resolve, reject) => {
    const s = net.connect(host.socksPort, '127.0.0.1', () => s.write(Buffer.from([5, 1, 0])));
    let step = 0;
    s.on('data', (d) => {
      if (step === 0) {
        const n = Buffer.from(name);
        s.write(Buffer.concat([Buffer.from([5, 1, 0, 3, n.length]), n, Buffer.from([1, 187])]));
        step = 1;
      } else {
        s.removeAllListeners('data');
        if (d[1] !== 0) return reject(new Error(`socks reply ${d[1]}`));
        resolve(tls.connect({ socket: s, servername: name, ca: readFileSync(host.ca.certPath) }));
      }
    });
    s.on('error', reject);
  });
}

// One GET over a fresh tunnel: { status, headers, body } (body cut short is still returned).
async function get(name, path, open = viaConnect) {
  const socket = await open(name);
  return new Promise((resolve, reject) => {
    const req = http.request({ createConnection: () => socket, host: name, path, headers: { Host: name, Connection: 'close' } });
    req.on('response', (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      const done = () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) });
      res.on('end', done);
      res.on('aborted', done);
      res.on('error', done);
    });
    req.on('error', reject);
    req.end();
  });
}

test('serves a release whose signature verifies with the test key', async () => {
  const feed = await get('releases.tesmarind.test', `${base}/latest/download/latest.yml`);
  assert.equal(feed.status, 200);
  assert.match(feed.body.toString(), /^version: 1\.2\.3$/m);
  assert.match(feed.body.toString(), new RegExp(`sha512: ${createHash('sha512').update(installer).digest('base64').replace(/[+/]/g, '\\$&')}`));
  const sig = await get('releases.tesmarind.test', `${base}/download/v1.2.3/latest.yml.sig`);
  const [, key, signature] = /^key: (\w+)\nsignature: (\S+)\n$/.exec(sig.body.toString());
  assert.equal(key, 'testprime');
  const raw = Buffer.from(readFileSync(join(repoRoot, 'tests/fixtures/keys/test-primary.pub'), 'utf8').trim(), 'base64');
  const pub = createPublicKey({ key: Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), raw]), format: 'der', type: 'spki' });
  assert.ok(verify(null, feed.body, pub, Buffer.from(signature, 'base64')));
});

test('the installer is redirected to the download domain and served there', async () => {
  const first = await get('releases.tesmarind.test', installerPath);
  assert.equal(first.status, 302);
  assert.equal(first.headers.location, `https://objects.dl.tesmarind.test${installerPath}`);
  const file = await get('objects.dl.tesmarind.test', installerPath);
  assert.equal(file.status, 200);
  assert.deepEqual(file.body, installer);
  assert.equal(Number(file.headers['content-length']), installer.length);
});

test('faults change what is served', async () => {
  const cdn = 'objects.dl.tesmarind.test';
  const cases = [
    [['installer:status=500'], (r) => assert.equal(r.status, 500)],
    [['truncate=10'], (r) => { assert.equal(r.body.length, 10); assert.equal(r.headers['content-length'], '10'); }],
    [['extra=5'], (r) => assert.equal(r.body.length, installer.length + 5)],
    [['cut=1000'], (r) => { assert.equal(r.headers['content-length'], String(installer.length)); assert.equal(r.body.length, 1000); }],
    [['nolength=1'], (r) => { assert.equal(r.headers['content-length'], undefined); assert.deepEqual(r.body, installer); }],
    [['length=200000'], (r) => { assert.equal(r.headers['content-length'], '200000'); assert.equal(r.body.length, installer.length); }],
    [['redirects=2'], (r) => { assert.equal(r.status, 302); assert.equal(r.headers.location, `https://hop1.dl.tesmarind.test${installerPath}?hop=1`); }],
    [['redirects=1', 'redirect-to=none'], (r) => { assert.equal(r.status, 302); assert.equal(r.headers.location, undefined); }],
    [['redirects=1', 'redirect-to=relative'], (r) => assert.equal(r.headers.location, `${encodeURIComponent(fileName)}?hop=1`)],
    [['redirects=1', 'redirect-to=elsewhere'], (r) => assert.match(r.headers.location, /^https:\/\/elsewhere\.example\//)],
    [['encoding=gzip'], (r) => { assert.equal(r.headers['content-encoding'], 'gzip'); assert.deepEqual(gunzipSync(r.body), installer); }],
  ];
  try {
    for (const [faults, check] of cases) {
      host.setFaults(faults);
      await get(cdn, installerPath).then(check, (e) => { throw new Error(`${faults}: ${e.message}`); });
    }
    host.setFaults(['redirects=2']);
    assert.equal((await get(cdn, `${installerPath}?hop=2`)).status, 200, 'the chain ends at the file');
    host.setFaults(['oversize=65537']);
    assert.equal((await get('releases.tesmarind.test', `${base}/latest/download/latest.yml`)).body.length, 65537);
    host.setFaults(['sig:status=404']);
    assert.equal((await get('releases.tesmarind.test', `${base}/download/v1.2.3/latest.yml.sig`)).status, 404);
  } finally {
    host.setFaults([]);
  }
});

test('the proxies map only the test hosts and log what passed', async () => {
  const r = await get('hop3.dl.tesmarind.test', '/test/echo', viaSocks5);
  assert.equal(JSON.parse(r.body).headers.host, 'hop3.dl.tesmarind.test');
  assert.ok(host.log.some((e) => e.server === 'socks' && e.event === 'tunnel' && e.target === 'hop3.dl.tesmarind.test:443'));
  await assert.rejects(viaConnect('example.com'), /CONNECT 403/);
  await assert.rejects(viaSocks5('example.com'), /socks reply 2/);
  assert.ok(host.log.some((e) => e.server === 'connect' && e.event === 'refused' && e.target === 'example.com:443'));
});

test('the untrusted server has a certificate from another CA', async () => {
  await assert.rejects(get('untrusted.dl.tesmarind.test', '/test/echo'), /certificate/);
});

test('a host stops by itself when its lifetime is over', async () => {
  const short = await startReleaseHost({ dir: join(dir, 'release'), lifetimeSeconds: 1 });
  for (let i = 0; i < 50 && !short.stopped(); ++i) await new Promise((r) => setTimeout(r, 100));
  assert.ok(short.stopped());
  await assert.rejects(new Promise((resolve, reject) => {
    const s = net.connect(short.connectPort, '127.0.0.1', () => { s.destroy(); resolve(); });
    s.on('error', reject);
  }));
});

test('a release whose version breaks the version rule is refused and nothing is written', () => {
  for (const version of ['1.2', '1.02.3', '1.2.3.4', '1234567.0.0', 'v1.2.3', '']) {
    const out = join(dir, `refused-${version || 'empty'}`);
    assert.throws(() => makeRelease({ installer: join(dir, 'in.bin'), dir: out, version }), /breaks the version rule/,
      version);
    assert.throws(() => readFileSync(join(out, 'latest.yml')), { code: 'ENOENT' }, version);
  }
});

// tesmarind-feed preflight against the test release host on loopback: a good
// release installs, and every fault the Windows client's tests use gives the
// kind and text the Windows client gives (tests/fixtures/fault_modes.json).
// TESMARIND_FEED_TOOL names the tool; PREFLIGHT_WORK a scratch folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startReleaseHost } from '../release-host/lib/index.mjs';
import { makeRelease, repoRoot, signFeed } from '../release-host/lib/release.mjs';

const tool = process.env.TESMARIND_FEED_TOOL;
const work = process.env.PREFLIGHT_WORK;
const table = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/fault_modes.json'), 'utf8'));
const key = (file) => readFileSync(join(repoRoot, 'tests/fixtures/keys', file), 'utf8').trim();
const fileName = 'TesmarindLauncherSetup-1.2.3.exe';
const releaseDir = join(work, 'release');

let host;
let release;
let strangerKey;

// A text of the table with the release's numbers filled in.
function filled(text) {
  const values = {
    size: release.size, 'size-1': release.size - 1, 'size+1': release.size + 1,
    stallLimit: table.stallLimit, stallPause: table.stallPause,
  };
  return text.replace(/\{([a-zA-Z+-1]+)\}/g, (m, name) => (name in values ? String(values[name]) : m));
}

const settingsFlags = [
  '--base-url', 'https://releases.tesmarind.test/tesmarind/launcher/releases',
  '--release-host', 'releases.tesmarind.test', '--download-domain', 'dl.tesmarind.test',
  '--primary-key', `testprime:${key('test-primary.pub')}`, '--backup-key', `testalt:${key('test-secondary.pub')}`,
];

// Runs the tool; resolves with its exit code and output. Bounded by its own
// time limits and the kill below.
function preflight(args, { env = {}, settings = true, proxy = 'connect' } = {}) {
  const proxyEnv = proxy === 'connect' ? { HTTPS_PROXY: `http://127.0.0.1:${host.connectPort}` }
    : { ALL_PROXY: `socks5h://127.0.0.1:${host.socksPort}` };
  const base = { PATH: process.env.PATH, ...proxyEnv, ...env };
  const all = [...(settings ? settingsFlags : []), '--ca-file', host.ca.certPath, '--allow-test-names',
    '--no-data-limit', String(table.stallLimit), ...args];
  return new Promise((resolve) => {
    execFile(tool, ['preflight', ...all], { env: base, timeout: 60000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? -1) : 0, stdout, stderr });
    });
  });
}

const lastLine = (text) => text.trimEnd().split('\n').at(-1);

before(async () => {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  const installer = join(work, fileName);
  writeFileSync(installer, randomBytes(300000));
  release = makeRelease({ installer, dir: releaseDir, version: '1.2.3', fileName });
  strangerKey = join(work, 'stranger.pem');
  writeFileSync(strangerKey, generateKeyPairSync('ed25519').privateKey.export({ type: 'pkcs8', format: 'pem' }));
  host = await startReleaseHost({ dir: releaseDir, caDir: join(work, 'ca'), lifetimeSeconds: 170 });
});

after(async () => {
  await host?.stop();
});

test('a good release installs, through the CONNECT proxy and through SOCKS', { timeout: 60000 }, async () => {
  const logged = host.log.length;
  const r = await preflight([]);
  assert.equal(r.code, 0, r.stdout + r.stderr);
  assert.equal(lastLine(r.stdout), 'preflight: a client would install 1.2.3');
  assert.match(r.stdout, /^signed by: testprime \(primary\)$/m);
  assert.match(r.stdout, new RegExp(`^feed: version 1\\.2\\.3, file ${fileName}, ${release.size} bytes, sha512 [0-9a-f]{128}$`, 'm'));
  assert.match(r.stdout, /^ {2}releases\.tesmarind\.test {2}302 {2}Location: https:\/\/objects\.dl\.tesmarind\.test\//m);
  assert.match(r.stdout, new RegExp(`^download: ${release.size} bytes in \\d+ ms`, 'm'));
  assert.equal(r.stderr, '', 'no progress bar when the output is not a terminal');
  // The client's own request headers: its user agent, no encoding asked for.
  const requests = host.log.slice(logged).filter((e) => e.event === 'request');
  assert.equal(requests.length, 4);
  for (const q of requests) {
    assert.equal(q.userAgent, 'TesmarindSetup/0.1.0');
    assert.equal(q.acceptEncoding, null);
  }

  const socks = await preflight(['--json'], { proxy: 'socks' });
  assert.equal(socks.code, 0, socks.stdout + socks.stderr);
  const j = JSON.parse(socks.stdout);
  assert.equal(j.installs, '1.2.3');
  assert.equal(j.verdict, 'preflight: a client would install 1.2.3');
  assert.deepEqual(j.requests.map((q) => q.hops.map((h) => [h.host, h.status])), [
    [['releases.tesmarind.test', 200]], [['releases.tesmarind.test', 200]],
    [['releases.tesmarind.test', 302], ['objects.dl.tesmarind.test', 200]],
  ]);
  assert.equal(j.feed.size, release.size);
  assert.equal(j.download.bytes, release.size);
});

test('--feed-only stops before the installer, with the settings from the environment', { timeout: 30000 }, async () => {
  const logged = host.log.length;
  const env = {
    TESMARIND_RELEASE_BASE_URL: settingsFlags[1], TESMARIND_RELEASE_HOST: settingsFlags[3],
    TESMARIND_DOWNLOAD_DOMAIN: settingsFlags[5], TESMARIND_PRIMARY_KEY: settingsFlags[7],
    TESMARIND_BACKUP_KEY: settingsFlags[9],
  };
  const r = await preflight(['--feed-only'], { env, settings: false });
  assert.equal(r.code, 0, r.stdout + r.stderr);
  assert.equal(lastLine(r.stdout), 'preflight: a client would install 1.2.3');
  assert.ok(!host.log.slice(logged).some((e) => e.path?.includes(fileName)), 'the installer was not asked for');
});

// Each fault as the Windows client's tests use it: the same kind and text.
test('each fault gives the kind and text the Windows client gives', { timeout: 150000 }, async (t) => {
  const feed = readFileSync(join(releaseDir, 'latest.yml'));
  const sig = readFileSync(join(releaseDir, 'latest.yml.sig'));
  const installer = readFileSync(join(releaseDir, fileName));
  for (const c of table.cases.filter((x) => x.tool !== false)) {
    await t.test(c.name, async () => {
      host.setFaults((c.faults ?? []).map(filled));
      if (c.forgery) writeFileSync(join(releaseDir, 'latest.yml.sig'), signFeed(feed, c.forgery.keyName, strangerKey));
      if (c.tamper) {
        const bytes = Buffer.from(installer);
        bytes[bytes.length >> 1] ^= 0x55;
        writeFileSync(join(releaseDir, fileName), bytes);
      }
      try {
        const r = await preflight(['--json']);
        assert.equal(r.code, 1, r.stdout + r.stderr);
        const j = JSON.parse(r.stdout);
        const want = { kind: c.kind, message: filled(c.message) };
        assert.deepEqual(j.refusal, want);
        assert.equal(j.verdict, `preflight: a client would refuse: ${want.kind}: ${want.message}`);
        if (c.faults?.some((f) => f.includes('encoding='))) {
          assert.match(j.notes.join('\n'), /came with Content-Encoding: gzip; clients ask for no encoding/);
        }
      } finally {
        host.setFaults([]);
        writeFileSync(join(releaseDir, 'latest.yml.sig'), sig);
        writeFileSync(join(releaseDir, fileName), installer);
      }
    });
  }
});

const withBaseUrl = (url) => settingsFlags.map((a, i) => (i === 1 ? url : a));

test('what the release build refuses, and bad arguments, are usage errors', { timeout: 30000 }, async () => {
  const cases = [
    // The names reserved for tests, without the option that admits them.
    [settingsFlags, /a release build would refuse this: TESMARIND_RELEASE_HOST: a release cannot use a name reserved for tests/, false],
    [withBaseUrl('http://releases.tesmarind.test/tesmarind/launcher/releases'), /the release base URL must be https/, true],
    [withBaseUrl('https://releases.tesmarind.test/tesmarind/launcher/release'), /end in \/releases/, true],
    [withBaseUrl('https://releases.tesmarind.test:8443/tesmarind/launcher/releases'), /must be on the release host/, true],
    [settingsFlags.map((a) => a.replace('testalt:', 'backup:')), /TESMARIND_FEED_KEYS: the backup key's name must be 7/, true],
    [[...settingsFlags, '--no-data-limit', '61'], /--no-data-limit takes whole seconds from 1 to 60/, true],
    [settingsFlags.slice(2), /missing --base-url/, true],
    [[...settingsFlags, '--bogus'], /usage|preflight --base-url/, true],
  ];
  for (const [args, why, allowTests] of cases) {
    const r = await new Promise((resolve) => {
      const extra = allowTests ? ['--allow-test-names'] : [];
      execFile(tool, ['preflight', ...args, ...extra],
        { env: { PATH: process.env.PATH }, timeout: 10000 },
        (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
    });
    assert.equal(r.code, 2, `${args.join(' ')}: ${r.stdout}${r.stderr}`);
    assert.match(r.stderr, why);
    assert.equal(r.stderr.trimEnd().split('\n').length, 1);
    assert.equal(r.stdout, '');
  }
});

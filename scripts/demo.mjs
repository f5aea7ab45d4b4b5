// The demo's run (scripts/demo.sh starts it after the build): a fresh Wine
// prefix of its own with the WebView2 runtime double installed (by the
// stand-in bootstrapper, as the real one installs the runtime), a demo release
// of the launcher fixture on the test release host, TesmarindSetup.exe under
// Wine with its web view relayed by the double's driver to a headless
// Chromium, a fresh install clicked through there as a user would, a
// screenshot of each screen, and a report of what happened.
//   node scripts/demo.mjs <screenshot folder> <prefix folder>
import { execFile } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  launcherKey, uninstallKey, until, sleep, stateOf, waitState, buildExists,
} from '../tests/e2e/program/support/program.mjs';
import { ownPrefix, ownRelease } from './lib/own_prefix.mjs';

const [shots, prefixPath] = process.argv.slice(2);
if (!shots || !prefixPath) throw new Error('usage: node scripts/demo.mjs <screenshot folder> <prefix folder>');
const say = (line) => console.log(`demo: ${line}`);

const prefix = ownPrefix(prefixPath);
let release;
let setup;
async function stopAll() {
  await setup?.stop().catch(() => {});
  await release?.stop().catch(() => {});
  await prefix.stop().catch(() => {});
}
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => stopAll().then(() => process.exit(130)));

// Saves a screenshot whenever the page shows a screen it has not shown yet.
function screenRecorder(page) {
  const seen = [];
  let last;
  let running = true;
  const loop = (async () => {
    while (running) {
      const state = await stateOf(page).catch(() => undefined);
      if (state && state !== last) {
        last = state;
        seen.push(state);
        const file = join(shots, `${String(seen.length).padStart(2, '0')}-${state}.png`);
        await page.screenshot({ path: file }).catch(() => {});
        say(`screen "${state}" (${file})`);
      }
      await sleep(100);
    }
  })();
  return { seen, async stop() { running = false; await loop; } };
}

// Wine processes of this prefix whose command line names `exeName` (other
// prefixes on the machine may run the launcher fixture too).
async function ownPids(exeName) {
  const mine = [];
  const pids = await new Promise((resolve) => execFile('pgrep', ['-f', exeName], (error, stdout) =>
    resolve(error ? [] : stdout.split('\n').filter(Boolean).map(Number))));
  for (const pid of pids) {
    const env = await readFile(`/proc/${pid}/environ`, 'latin1').catch(() => '');
    if (env.split('\0').includes(`WINEPREFIX=${prefixPath}`)) mine.push(pid);
  }
  return mine;
}

async function regKey(hive, key) {
  const r = await prefix.wine(['reg', 'query', `${hive}\\${key}`]);
  return r.code === 0 ? r.stdout.split(/\r?\n/).filter((l) => /REG_/.test(l)).map((l) => l.trim()) : [];
}

async function main() {
  if (!buildExists()) throw new Error('build the windows preset first (TesmarindSetup.exe and the launcher fixture)');
  await mkdir(shots, { recursive: true });
  say(`making a fresh Wine prefix in ${prefixPath}`);
  await prefix.prepare({ fresh: true });
  release = await ownRelease(prefix, { version: '2.3.1' });
  say(`release host on 127.0.0.1 (proxy port ${release.host.connectPort}) offers ${release.fileName} (${release.size} bytes)`);

  const started = Date.now();
  setup = await prefix.launch({ release });
  say('TesmarindSetup.exe started under Wine');
  const page = await setup.openPage(1, 60000);
  const view = setup.runtime.view(1);
  say(`the program made its web view after ${Date.now() - started} ms: ${view.bounds?.width}x${view.bounds?.height} ` +
    `device pixels at scale ${view.bounds?.scale}, page ${page.url().replace(/[?#].*$/, '')}`);
  say('the program\'s own window on the X display stays empty for now (the double does not paint frames into it); ' +
    'the screenshots are of the web view\'s page in Chromium');
  const screens = screenRecorder(page);
  await waitState(page, 'welcome');
  await page.evaluate(() => {
    window.__events = [];
    window.__TESMARIND__.listen('installer:event', (p) => window.__events.push(p));
  });
  await sleep(1500);  // let a watcher see the first screen
  say('clicking Install');
  await page.click('#btn-primary');
  await page.waitForFunction(() => ['done', 'error'].includes(document.getElementById('app').dataset.state), null,
    { timeout: 180000 });
  const finalState = await stateOf(page);
  await sleep(500);

  const events = await page.evaluate(() => window.__events);
  const progress = events.filter((e) => e.event === 'progress');
  const others = events.filter((e) => e.event !== 'progress');
  say(`events received by the page: ${events.length}`);
  if (progress.length) {
    const pct = (e) => JSON.stringify(e.data);
    say(`  progress x${progress.length}, first ${pct(progress[0])}, last ${pct(progress.at(-1))}`);
  }
  for (const e of others) say(`  ${e.event} ${JSON.stringify(e.data ?? null)}`);

  let launcher = [];
  if (finalState === 'done') {
    launcher = await until('the launcher to run', async () => {
      const pids = await ownPids('Tesmarind Launcher.exe');
      return pids.length ? pids : null;
    }, 30000, 250).catch(() => []);
  }
  await screens.stop();
  say(`screens shown: ${screens.seen.join(' -> ')}`);
  say(`installed record HKCU\\${launcherKey}:`);
  for (const l of await regKey('HKCU', launcherKey)) say(`  ${l}`);
  say(`uninstall record HKCU\\${uninstallKey}:`);
  for (const l of await regKey('HKCU', uninstallKey)) say(`  ${l}`);
  say(launcher.length ? `the launcher runs (Linux pids ${launcher.join(', ')})` : 'the launcher is NOT running');
  const requests = release.host.log.filter((e) => e.event === 'request').map((e) => `${e.host}${e.path}`);
  say(`release host requests: ${requests.join(', ')}`);
  say(`screenshots in ${shots}`);
  const ok = finalState === 'done' && launcher.length > 0;
  say(ok ? 'fresh install done' : `the install did not finish (last screen "${finalState}")`);
  return ok;
}

let ok = false;
try {
  ok = await main();
} catch (error) {
  say(`failed: ${error.message}`);
  if (setup) say(`program output: ${setup.output().slice(-2000)}`);
} finally {
  await stopAll();
}
process.exit(ok ? 0 : 1);

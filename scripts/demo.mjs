// The demo's run (scripts/demo.sh starts it after the build): a fresh Wine
// prefix of its own with the WebView2 runtime double installed (by the
// stand-in bootstrapper, as the real one installs the runtime), a demo release
// of the launcher fixture on the test release host, TesmarindSetup.exe under
// Wine showing its page in its own window on the X display, a fresh install
// clicked through with xdotool on that window as a person would, a screenshot
// of the whole window for each screen, and a report of what happened.
// With --by-hand it clicks nothing: a person at the display uses the window
// until it is closed.
//   node scripts/demo.mjs [--by-hand] <screenshot folder> <prefix folder>
import { execFile } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { statSync } from 'node:fs';
import {
  launcherKey, uninstallKey, until, sleep, stateOf, waitState, buildExists, fixtures,
} from '../tests/e2e/program/support/program.mjs';
import {
  programWindow, setDesktop, waitForPicture, onScreen, clickAt, grab, grabFile, meterRow, meterFill,
} from '../tests/e2e/program/support/x_window.mjs';
import { ownPrefix, ownRelease } from './lib/own_prefix.mjs';

const args = process.argv.slice(2);
const byHand = args[0] === '--by-hand';
const [shots, prefixPath] = byHand ? args.slice(1) : args;
if (!shots || !prefixPath) throw new Error('usage: node scripts/demo.mjs [--by-hand] <screenshot folder> <prefix folder>');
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

// A screenshot of the whole program window, as the X display shows it where
// the window is now (what lies behind its see-through corners included;
// `import -window <id>` would give black there).
let shotCount = 0;
async function shoot(name) {
  const file = join(shots, `${String(++shotCount).padStart(2, '0')}-${name}.png`);
  return grabFile(await programWindow(), file);
}

// The meter's fill in the window's own pixels (the page is read only to know where the meter is).
async function meterPixels(page, win, scale) {
  const meter = await meterRow(page, scale).catch(() => null);
  return meter ? meterFill(await grab(win), meter).count : null;
}

// Saves a screenshot of the window whenever the page shows a screen it has
// not shown yet; during the download, a second one a moment later, and the
// meter's fill as the window shows it each time.
function screenRecorder(page, win, scale) {
  const seen = [];
  const meter = [];
  let last;
  let running = true;
  const loop = (async () => {
    while (running) {
      const state = await stateOf(page).catch(() => undefined);
      if (state && state !== last) {
        last = state;
        seen.push(state);
        await sleep(400);  // the window's picture follows the page within a few frames
        const file = await shoot(state).catch((e) => `(no screenshot: ${e.message})`);
        say(`screen "${state}": ${file}`);
        if (state === 'downloading') {
          meter.push(await meterPixels(page, win, scale));
          await sleep(1500);
          if (await stateOf(page).catch(() => undefined) === 'downloading') {
            const later = await shoot('downloading-later').catch((e) => `(no screenshot: ${e.message})`);
            meter.push(await meterPixels(page, win, scale));
            say(`screen "downloading" 1.5 s later: ${later}; the bar's fill in the window: ${meter.join(' -> ')} pixels`);
          }
        }
      }
      await sleep(100);
    }
  })();
  return { seen, meter, async stop() { running = false; await loop; } };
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
  // The installer trickles for about 8 s, so that a watcher sees the bar move.
  const size = statSync(join(fixtures, 'tesmarind-launcher-setup.exe')).size;
  release = await ownRelease(prefix, {
    version: '2.3.1', faults: [`installer:rate=${Math.ceil(size / 8)}`], lifetimeSeconds: byHand ? 8 * 3600 : 900,
  });
  say(`release host on 127.0.0.1 (proxy port ${release.host.connectPort}) offers ${release.fileName} (${release.size} bytes)`);

  const started = Date.now();
  setup = await prefix.launch({ release });
  say('TesmarindSetup.exe started under Wine');
  const page = await setup.openPage(1, 60000);
  const view = setup.runtime.view(1);
  say(`the program made its web view after ${Date.now() - started} ms: ${view.bounds?.width}x${view.bounds?.height} ` +
    `device pixels at scale ${view.bounds?.scale}, page ${page.url().replace(/[?#].*$/, '')}`);
  const win = await programWindow();
  const scale = view.bounds?.scale ?? 1;
  // Only on the demo's own display (set while the program runs: Xvfb resets an unused root).
  if (process.env.TESMARIND_DEMO_DESKTOP) await setDesktop(process.env.TESMARIND_DEMO_DESKTOP);
  await waitForPicture(win, [0, 0, 0], 10000).catch(() => {});
  say(`the program's window is X window ${win.id} at ${win.x},${win.y}, ${win.width}x${win.height}, on display ${process.env.DISPLAY}`);
  if (byHand) return byHandRun(page);
  const screens = screenRecorder(page, win, scale);
  await waitState(page, 'welcome');
  await page.evaluate(() => {
    window.__events = [];
    window.__TESMARIND__.listen('installer:event', (p) => window.__events.push(p));
  });
  await sleep(1500);  // let a watcher see the first screen
  const button = await onScreen(page, '#btn-primary', win, scale);
  say(`clicking Install in the window at ${button.x},${button.y} (xdotool)`);
  await clickAt(button);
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
  if (screens.meter.length > 1) {
    say(`the bar moved in the window: ${screens.meter[0]} -> ${screens.meter[1]} pixels of fill` +
      (screens.meter[1] > screens.meter[0] ? '' : ' (it did NOT grow)'));
  }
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

// A person uses the window; the run ends when the program does (its window
// closed) or on Ctrl-C.
async function byHandRun(page) {
  say('the program is yours: use its window with the mouse and keyboard; close it to end the demo');
  let lastState;
  for (;;) {
    const ended = await Promise.race([setup.exited.then(() => true), sleep(500).then(() => false)]);
    if (ended) break;
    const state = await stateOf(page).catch(() => undefined);
    if (state && state !== lastState) say(`screen "${state}"`);
    lastState = state ?? lastState;
  }
  say(`the program ended (exit code ${setup.exitCode()})`);
  return true;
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

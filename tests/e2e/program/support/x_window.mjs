// The program's window as a person at the X display meets it: found by its
// title, its pixels read back from the screen (what shows there, the desktop
// through its transparent parts included), and pointed, clicked and typed at
// with xdotool. Coordinates are the screen's (device pixels); the page's own
// (CSS pixels) are turned into them with the window's scale. Every wait is
// bounded.
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { join } from 'node:path';
import {
  root, until, wine, wineRetried, restartWineServer, sleep, build, winPath, resetPrefix, launchSetup, pageAt,
} from './program.mjs';

const title = '^Tesmarind Launcher$';

export function run(command, args, { timeoutMs = 20000, encoding = 'utf8' } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { timeout: timeoutMs, encoding, maxBuffer: 64 << 20 }, (error, stdout, stderr) =>
      (error ? reject(new Error(`${command} ${args.join(' ')}: ${stderr || error.message}`)) : resolve(stdout)));
  });
}

export const xdotool = (...args) => run('xdotool', args);

// The next wineserver of the prefix takes this DPI (Wine reads LogPixels when
// its server starts); done once the registry reads it back. `inPrefix` runs
// wine in another prefix than the tests'.
export async function setSystemDpi(dpi, inPrefix = wine) {
  const key = 'HKCU\\Control Panel\\Desktop';
  await wineRetried(`setting LogPixels to ${dpi}`, ['reg', 'add', key, '/v', 'LogPixels', '/t', 'REG_DWORD',
    '/d', String(dpi), '/f'], (r) => r.code === 0, { run: inPrefix });
  const hex = `0x${dpi.toString(16)}`;
  await wineRetried(`reading LogPixels back as ${dpi}`, ['reg', 'query', key, '/v', 'LogPixels'],
    (r) => new RegExp(`LogPixels\\s+REG_DWORD\\s+${hex}\\s*$`, 'im').test(r.stdout), { run: inPrefix });
}

// The tests' prefix at this system DPI: written, checked and taken up by a
// new server (which ends every Wine program of the prefix).
export async function useSystemDpi(dpi) {
  await setSystemDpi(dpi);
  await restartWineServer();
}

// The program's window as Windows reports it (window_probe.exe: rectangle,
// client size, styles, DPI, work area, iconic, in a move loop), or null when
// there is none. A probe that gave no answer is asked again; never read as
// "no window".
export async function readWindow() {
  const parsed = (r) => {
    const line = r.stdout.split(/\r?\n/).find((l) => l.startsWith('{'));
    try { return line ? JSON.parse(line) : null; } catch { return null; }
  };
  const r = await wineRetried('window_probe', [winPath(join(build, 'window_probe.exe')), 'TesmarindSetupWindow', 'Tesmarind Launcher'],
    (answer) => {
      const window = parsed(answer);
      return window && (window.found ? answer.code === 0 : answer.code === 1);
    }, { timeoutMs: 20000 });
  const window = parsed(r);
  return window.found ? window : null;
}

// The desktop's colour behind every window: a tile of it as the root
// window's background (ImageMagick's display). Xvfb resets the root when its
// last client goes, so this is done while the program runs. Checked where no
// window is expected, the screen's last pixel.
export async function setDesktop(colour) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'desktop-'));
  try {
    const tile = join(dir, 'tile.png');
    await run('convert', ['-size', '8x8', `xc:${colour}`, tile]);
    // display exits 1 after setting the background, having nothing to show.
    await run('display', ['-window', 'root', tile]).catch(() => {});
    const [width, height] = (await run('xdotool', ['getdisplaygeometry'])).trim().split(/\s+/).map(Number);
    const shown = (await run('import', ['-silent', '-window', 'root', '-crop', `1x1+${width - 1}+${height - 1}`,
      '-depth', '8', 'rgb:-'], { encoding: 'buffer' }));
    if (hex([...shown]) !== colour.toLowerCase()) throw new Error(`the desktop shows ${hex([...shown])}, not ${colour}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The program's window on the display: its X id and place.
export async function programWindow(limitMs = 30000) {
  return until('the program\'s window on the display', async () => {
    const ids = await xdotool('search', '--onlyvisible', '--name', title).catch(() => '');
    const id = ids.split('\n').filter(Boolean)[0];
    if (!id) return null;
    const shell = await xdotool('getwindowgeometry', '--shell', id).catch(() => '');
    const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(shell)?.[1]);
    const place = { id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
    return Number.isFinite(place.width) && place.width > 0 ? place : null;
  }, limitMs, 250);
}

// What the screen shows where the window is, as RGB rows.
export async function grab(win) {
  const raw = await run('import', ['-silent', '-window', 'root', '-crop', `${win.width}x${win.height}+${win.x}+${win.y}`,
    '+repage', '-depth', '8', 'rgb:-'], { encoding: 'buffer' });
  return picture(raw, win.width, win.height);
}

// The same as a PNG file (for people, and for `compare`).
export async function grabFile(win, file) {
  const shot = await grab(win);
  await new Promise((resolve, reject) => {
    const child = execFile('convert', ['-size', `${win.width}x${win.height}`, '-depth', '8', 'rgb:-', file],
      { timeout: 20000 }, (error, stdout, stderr) => (error ? reject(new Error(`convert: ${stderr || error.message}`)) : resolve()));
    child.stdin.end(shot.raw);
  });
  return file;
}

function picture(raw, width, height) {
  if (raw.length !== width * height * 3) throw new Error(`grabbed ${raw.length} bytes for ${width}x${height}`);
  return {
    width, height, raw,
    at(x, y) {
      const i = (Math.round(y) * width + Math.round(x)) * 3;
      return [raw[i], raw[i + 1], raw[i + 2]];
    },
  };
}

export const sameColour = (a, b, tolerance = 8) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
export const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');

// Where the page's progress meter is in the window's pixels (its middle row).
export async function meterRow(page, scale) {
  const box = await page.locator('#inst-meter').boundingBox();
  if (!box) throw new Error('the page shows no meter');
  return {
    left: Math.round(box.x * scale) + 1, right: Math.round((box.x + box.width) * scale) - 1,
    y: Math.round((box.y + box.height / 2) * scale),
  };
}

// How many pixels of the meter's row in a picture of the window are not the
// bare track's colour (seen at its right end, which the fill reaches only at
// the end), and the colour at its left end.
export function meterFill(shot, meter) {
  const track = shot.at(meter.right - 2, meter.y);
  let count = 0;
  for (let x = meter.left; x < meter.right; x++) if (!sameColour(shot.at(x, meter.y), track, 12)) count++;
  return { count, fill: shot.at(meter.left + 2, meter.y) };
}

// The window shows a picture of the page: its middle is not the desktop's
// colour, and its top left corner, clear on the page, lets the desktop through.
// (Before its first picture the window is a plain black rectangle, corners
// and all.)
export async function waitForPicture(win, desktop, limitMs = 30000) {
  return until('the page\'s picture in the window', async () => {
    const shot = await grab(win);
    const painted = !sameColour(shot.at(win.width / 2, win.height / 2), desktop) && sameColour(shot.at(0, 0), desktop);
    return painted ? shot : null;
  }, limitMs, 200);
}

// The program, from a reset prefix, at its welcome screen with its page
// painted into its window over a desktop of the colour `desktop` ([r, g, b]).
export async function openProgramWindow({ release, desktop }) {
  await resetPrefix();
  const setup = await launchSetup({ release });
  try {
    const page = await pageAt(setup, 'welcome');
    const win = await programWindow();
    await setDesktop(hex(desktop));
    await waitForPicture(win, desktop);
    return { setup, page, win, scale: setup.runtime.view(1).bounds.scale };
  } catch (error) {
    await setup.stop();
    throw error;
  }
}

// The centre of a page element on the screen.
export async function onScreen(page, selector, win, scale) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  return { x: Math.round(win.x + (box.x + box.width / 2) * scale), y: Math.round(win.y + (box.y + box.height / 2) * scale) };
}

// A person's click: the pointer goes there, rests, and the button is pressed and let go.
export async function clickAt({ x, y }) {
  await xdotool('mousemove', String(x), String(y), 'sleep', '0.3', 'click', '1');
}

// Keys typed at the window. Under Xvfb without a window manager they reach
// it only while the pointer is over it: the pointer rests at `rest` (screen
// coordinates, somewhere harmless on the window) first.
export async function typeAt(rest, ...keys) {
  await xdotool('mousemove', String(rest.x), String(rest.y), 'sleep', '0.3', 'key', '--delay', '120', ...keys);
}

// A folder for a test's pictures, removed by `done()`; pictures a person may
// want are copied to build/artifacts by name.
export async function pictureFolder() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'shots-'));
  return { dir, file: (name) => join(dir, name), done: () => rm(dir, { recursive: true, force: true }) };
}

export { sleep };

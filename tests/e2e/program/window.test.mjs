// The program's own window under Wine, read back from the Windows side by a
// second program (window_probe.exe): its size at three scales, its styles,
// its place on the screen, title and class, the web view's bounds, and what
// the page's minimise control and drag strip do to it. The system DPI is
// Wine's LogPixels setting, read when the wineserver starts; it is put back
// to 96 whatever happens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import {
  sharedScene, resetPrefix, launchSetup, pageAt, until, wine, inPrefix, build, winPath,
} from './support/program.mjs';

const scene = sharedScene();
const probe = join(build, 'window_probe.exe');

const WS_POPUP = 0x80000000;
const WS_CAPTION = 0x00c00000;
const WS_SYSMENU = 0x00080000;
const WS_THICKFRAME = 0x00040000;
const WS_MINIMIZEBOX = 0x00020000;
const WS_MAXIMIZEBOX = 0x00010000;
const WS_EX_APPWINDOW = 0x00040000;

before(() => {
  assert.ok(process.env.DISPLAY, 'the window needs an X display (scripts/xvfb.sh)');
});
after(async () => {
  await setSystemDpi(96);
  await inPrefix('wineserver', ['-k']);
});

// The next wineserver (resetPrefix starts one) takes this DPI.
async function setSystemDpi(dpi) {
  const r = await wine(['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD',
    '/d', String(dpi), '/f']);
  if (r.code !== 0) throw new Error('cannot set LogPixels: ' + r.stderr);
}

// The program's window as Windows reports it, or null while there is none.
async function readWindow() {
  const r = await wine([winPath(probe), 'TesmarindSetupWindow', 'Tesmarind Launcher'], { timeoutMs: 20000 });
  const line = r.stdout.split(/\r?\n/).find((l) => l.startsWith('{'));
  const window = line ? JSON.parse(line) : null;
  return window?.found ? window : null;
}
const width = (r) => r.right - r.left;
const height = (r) => r.bottom - r.top;

function xdotool(...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args, { timeout: 20000 }, (error, stdout, stderr) =>
      (error ? reject(new Error(`xdotool ${args.join(' ')}: ${stderr || error.message}`)) : resolve(stdout)));
  });
}

// The program at its welcome screen, its window shown.
async function openWindow() {
  const setup = await launchSetup({ release: scene.release });
  try {
    const page = await pageAt(setup, 'welcome');
    const window = await until('the window', async () => {
      const w = await readWindow();
      return w?.visible ? w : null;
    }, 30000, 250);
    return { setup, page, window };
  } catch (error) {
    await setup.stop();
    throw error;
  }
}

test('the window at 100 %, 150 % and 175 %: size, styles, centred on the work area, and the web view fills it', async () => {
  const scales = [
    { dpi: 96, width: 800, height: 360 },
    { dpi: 144, width: 1200, height: 540 },
    { dpi: 168, width: 1400, height: 630 },
  ];
  try {
    for (const s of scales) {
      await setSystemDpi(s.dpi);
      await resetPrefix();
      const { setup, window } = await openWindow();
      try {
        const at = `at ${s.dpi} DPI: ${JSON.stringify(window)}`;
        assert.equal(window.dpi, s.dpi, at);
        assert.deepEqual([width(window.rect), height(window.rect)], [s.width, s.height], at);
        assert.deepEqual([window.client.width, window.client.height], [s.width, s.height], 'no frame: ' + at);
        const centre = (lo, hi, size) => lo + Math.floor((hi - lo - size) / 2);
        assert.ok(Math.abs(window.rect.left - centre(window.work.left, window.work.right, s.width)) <= 1, at);
        assert.ok(Math.abs(window.rect.top - centre(window.work.top, window.work.bottom, s.height)) <= 1, at);
        assert.equal(window.iconic, false, at);

        // The styles of a frameless window the taskbar can minimise and close.
        assert.ok(window.style & WS_POPUP, 'WS_POPUP ' + at);
        for (const [name, bit] of [['WS_CAPTION', WS_CAPTION], ['WS_THICKFRAME', WS_THICKFRAME], ['WS_MAXIMIZEBOX', WS_MAXIMIZEBOX]])
          assert.equal(window.style & bit, 0, `no ${name} ${at}`);
        for (const [name, bit] of [['WS_MINIMIZEBOX', WS_MINIMIZEBOX], ['WS_SYSMENU', WS_SYSMENU]])
          assert.ok(window.style & bit, `${name} ${at}`);
        assert.ok(window.exStyle & WS_EX_APPWINDOW, 'WS_EX_APPWINDOW ' + at);

        // The web view covers the client area at the window's scale.
        const bounds = setup.runtime.view(1).bounds;
        assert.ok(bounds, 'the host gave the web view bounds');
        assert.deepEqual({ left: bounds.left, top: bounds.top, width: bounds.width, height: bounds.height, scale: bounds.scale },
          { left: 0, top: 0, width: s.width, height: s.height, scale: s.dpi / 96 }, at);
      } finally {
        await setup.stop();
      }
    }
  } finally {
    await setSystemDpi(96);
  }
});

test('the page\'s minimise control minimises the window and hides the web view', async () => {
  await resetPrefix();
  const { setup, page } = await openWindow();
  try {
    assert.equal(setup.runtime.view(1).visible, true);
    await page.click('#btn-minimize');
    const window = await until('the window to be minimised', async () => {
      const w = await readWindow();
      return w?.iconic ? w : null;
    }, 15000, 250);
    assert.equal(window.iconic, true);
    await until('the web view to be hidden', () => setup.runtime.view(1).visible === false, 10000);
  } finally {
    await setup.stop();
  }
});

// A person presses on the strip, moves the mouse and lets go. The press is
// given twice: to the X display over the window (so that Wine sees the button
// held and the pointer's moves), and to the page in Chromium through
// Playwright (the web view's page is there, not in the program's X window),
// where it asks the program to start moving the window.
test('pressing on the drag strip and moving the mouse moves the window by the same distance', async () => {
  await resetPrefix();
  const { setup, page, window: before } = await openWindow();
  try {
    const strip = await page.locator('[data-drag-region]').first().boundingBox();
    assert.ok(strip && strip.width > 0 && strip.height > 0, 'the page has a drag strip');
    const scale = before.dpi / 96;
    const at = { x: strip.x + strip.width / 2, y: strip.y + strip.height / 2 };
    const screen = { x: Math.round(before.rect.left + at.x * scale), y: Math.round(before.rect.top + at.y * scale) };

    await xdotool('mousemove', String(screen.x), String(screen.y), 'sleep', '0.2', 'mousedown', '1');
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await until('the window to enter its move loop', async () => (await readWindow())?.inMoveSize, 10000, 200);
    await xdotool('mousemove_relative', '--', '30', '20', 'sleep', '0.2', 'mousemove_relative', '--', '30', '20',
      'sleep', '0.2', 'mouseup', '1');
    await page.mouse.up();

    const after = await until('the move loop to end', async () => {
      const w = await readWindow();
      return w && !w.inMoveSize ? w : null;
    }, 10000, 200);
    const moved = { x: after.rect.left - before.rect.left, y: after.rect.top - before.rect.top };
    assert.ok(Math.abs(moved.x - 60) <= 2 && Math.abs(moved.y - 40) <= 2,
      `moved by ${JSON.stringify(moved)}, not (60, 40): ${JSON.stringify(after)}`);
    assert.deepEqual([width(after.rect), height(after.rect)], [width(before.rect), height(before.rect)], 'same size');
  } finally {
    await xdotool('mouseup', '1').catch(() => {});
    await setup.stop();
  }
});

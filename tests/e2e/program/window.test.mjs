// The program's own window under Wine, read back from the Windows side by a
// second program (window_probe.exe): its size at three scales, its styles,
// its place on the screen, title and class, the web view's bounds, and what
// the page's minimise control does to it (window_input.test.mjs drives the
// window as a person would). The system DPI is
// Wine's LogPixels setting, read when the wineserver starts; it is put back
// to 96 whatever happens.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedScene, resetPrefix, launchSetup, pageAt, until,
} from './support/program.mjs';
import { setSystemDpi, useSystemDpi, readWindow } from './support/x_window.mjs';
import { scenario, step } from '../support/limits.mjs';

// Put back whatever happened, and checked: the next server starts at 96.
// Registered before the scene's hooks, so it runs while the file's server
// still does (after hooks run in the order they were made).
after(() => setSystemDpi(96));
const scene = sharedScene();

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

const width = (r) => r.right - r.left;
const height = (r) => r.bottom - r.top;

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

const scales = [
  { dpi: 96, width: 800, height: 360 },
  { dpi: 144, width: 1200, height: 540 },
  { dpi: 168, width: 1400, height: 630 },
];

// The window at one scale: size, styles, centred on the work area, and the web view fills it.
function checkWindow(s, window, setup) {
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
}

scenario('the window at 150 % and 175 %: size, styles, centred on the work area, and the web view fills it', 300000, async () => {
  try {
    for (const s of scales.slice(1)) {
      await useSystemDpi(s.dpi);
      await resetPrefix();
      const { setup, window } = await openWindow();
      try {
        checkWindow(s, window, setup);
      } finally {
        await setup.stop();
      }
    }
  } finally {
    await useSystemDpi(96);
  }
});

// One launch at 100 % for the checks of its window and then its minimise control.
scenario('the window at 100 %, and the page\'s minimise control', 180000, async (t) => {
  await resetPrefix();
  const { setup, page, window } = await openWindow();
  try {
    await step(t, 'at 100 %: size, styles, centred on the work area, and the web view fills it', 30000,
      () => checkWindow(scales[0], window, setup));
    await step(t, 'the page\'s minimise control minimises the window and hides the web view', 60000, async () => {
      assert.equal(setup.runtime.view(1).visible, true);
      await page.click('#btn-minimize');
      const window = await until('the window to be minimised', async () => {
        const w = await readWindow();
        return w?.iconic ? w : null;
      }, 15000, 250);
      assert.equal(window.iconic, true);
      await until('the web view to be hidden', () => setup.runtime.view(1).visible === false, 10000);
    });
  } finally {
    await setup.stop();
  }
});

// A person at the program's own window under Wine: the pointer, clicks and
// keys given to the X display with xdotool (never to the page through the
// browser) reach the page, and what the page does shows in the window's
// pixels. The page is only read through the browser (where its elements
// are, what it shows), to know where to click and what to expect.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import {
  sharedScene, until, within, stateOf, waitState, inPrefix, buildExists, fixtures,
} from './support/program.mjs';
import {
  openProgramWindow, programWindow, readWindow, waitForPicture, grab, onScreen, clickAt, typeAt, xdotool, sameColour,
} from './support/x_window.mjs';
import { scenario, step } from '../support/limits.mjs';

// The installer trickles for about 120 s, so that a download is still
// running when keys are pressed on it on however slow a machine (the test ends it).
const installerSize = buildExists() ? statSync(join(fixtures, 'tesmarind-launcher-setup.exe')).size : 0;
const scene = sharedScene({ version: '2.3.1', faults: [`installer:rate=${Math.max(1, Math.ceil(installerSize / 120))}`] });
const desktop = [0x20, 0x60, 0x20];

before(async () => {
  assert.ok(process.env.DISPLAY, 'the window needs an X display (scripts/xvfb.sh)');
});
after(async () => {
  await inPrefix('wineserver', ['-k']);
});

// The program at its welcome screen, its page painted into its window, and
// a harmless place for the pointer while typing: the page's art, left of the text.
async function openWindow() {
  const opened = await openProgramWindow({ release: scene.release, desktop });
  const { win, scale } = opened;
  return { ...opened, rest: { x: win.x + Math.round(40 * scale), y: win.y + Math.round(win.height / 2) } };
}

scenario('the pointer over the primary button shows its hover colour, and a click on it starts the install', 180000, async () => {
  const { setup, page, win, scale } = await openWindow();
  try {
    const button = await onScreen(page, '#btn-primary', win, scale);
    const inside = { x: button.x - win.x, y: button.y - win.y };
    // The button's face a little left of its label.
    const face = { x: inside.x - Math.round(30 * scale), y: inside.y };
    const away = (await grab(win)).at(face.x, face.y);

    await xdotool('mousemove', String(button.x), String(button.y));
    await until('the page to see the pointer over the button',
      () => page.evaluate(() => document.getElementById('btn-primary').matches(':hover')), 10000, 100);
    const hovered = await until('the hover colour in the window', async () => {
      const colour = (await grab(win)).at(face.x, face.y);
      return sameColour(colour, away) ? null : colour;
    }, 10000, 200);
    assert.notDeepEqual(hovered, away);

    assert.equal(await stateOf(page), 'welcome');
    await clickAt(button);
    await until('the install to start', async () => (await stateOf(page)) !== 'welcome', 20000, 100);
    assert.notEqual(await stateOf(page), 'welcome');
  } finally {
    await setup.stop();
  }
});

scenario('Tab moves the keyboard focus, showing its ring; Space toggles the focused box, Enter presses the focused button, Escape asks to cancel the download and goes back', 240000, async () => {
  const { setup, page, win, rest } = await openWindow();
  try {
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    const shortcutChecked = () => page.evaluate(() => document.getElementById('inst-shortcut').checked);
    const checkedBefore = await shortcutChecked();
    const seen = [];
    // The focus ring is drawn around the focused control: the window's pixels change with each Tab.
    let before = await grab(win);
    for (let i = 0; i < 12 && seen.at(-1) !== 'btn-primary'; i++) {
      const was = await focused();
      await typeAt(rest, 'Tab');
      const now = await until('the focus to move', async () => {
        const id = await focused();
        return id !== was ? id : null;
      }, 10000, 100);
      seen.push(now);
      before = await until('the focus ring in the window', async () => {
        const shot = await grab(win);
        return shot.raw.equals(before.raw) ? null : shot;
      }, 10000, 200);
      if (now === 'inst-shortcut') {
        await typeAt(rest, 'space');
        await until('Space to toggle the box', async () => (await shortcutChecked()) !== checkedBefore, 10000, 100);
      }
    }
    assert.equal(seen.at(-1), 'btn-primary', `Tab went through ${seen.join(', ')}`);
    assert.ok(seen.includes('inst-shortcut'), `Tab reached the shortcut box: ${seen.join(', ')}`);
    assert.equal(new Set(seen).size, seen.length, `each Tab moved to a new control: ${seen.join(', ')}`);
    assert.equal(await page.evaluate(() => document.activeElement.matches(':focus-visible')), true);
    assert.equal(await shortcutChecked(), !checkedBefore, 'Space toggled the box once');

    await typeAt(rest, 'Return');
    await waitState(page, 'downloading', 20000);
    await typeAt(rest, 'Escape');
    await waitState(page, 'cancel-confirm', 10000);
    await typeAt(rest, 'Escape');
    await waitState(page, 'downloading', 10000);
  } finally {
    await setup.stop();
  }
});

// One launch for the drag strip and then the minimise button (the window
// is minimised where the drag left it); the close button needs a launch of
// its own. A person presses on the strip, moves the mouse and lets go, all on
// the X display; the page asks the program to move its window, as it would on Windows.
scenario('the drag strip and then the minimise button, used in the window', 240000, async (t) => {
  const { setup, page, win, scale } = await openWindow();
  try {
    let there;
    await step(t, 'pressing on the drag strip and moving the mouse moves the window by the same distance', 120000, async () => {
      try {
        const before = await readWindow();
        const strip = await onScreen(page, '[data-drag-region]', win, scale);
        await xdotool('mousemove', String(strip.x), String(strip.y), 'sleep', '0.3', 'mousedown', '1');
        await until('the window to enter its move loop', async () => (await readWindow())?.inMoveSize, 10000, 200);
        await xdotool('mousemove_relative', '--', '30', '20', 'sleep', '0.2', 'mousemove_relative', '--', '30', '20',
          'sleep', '0.2', 'mouseup', '1');
        const after = await until('the move loop to end', async () => {
          const w = await readWindow();
          return w && !w.inMoveSize ? w : null;
        }, 10000, 200);
        const moved = { x: after.rect.left - before.rect.left, y: after.rect.top - before.rect.top };
        assert.ok(Math.abs(moved.x - 60) <= 2 && Math.abs(moved.y - 40) <= 2, `moved by ${JSON.stringify(moved)}, not (60, 40)`);
        // The picture went along: the X window is where Windows says, and shows the page.
        there = await programWindow();
        assert.deepEqual([there.x, there.y], [after.rect.left, after.rect.top]);
        await waitForPicture(there, desktop);
      } finally {
        await xdotool('mouseup', '1').catch(() => {});
      }
    });
    await step(t, 'the page\'s minimise button, clicked in the window, minimises it and hides the web view', 60000, async () => {
      assert.ok(there, 'the window was found after the drag');
      await clickAt(await onScreen(page, '#btn-minimize', there, scale));
      await until('the window to be minimised', async () => (await readWindow())?.iconic, 15000, 250);
      await until('the web view to be hidden', () => setup.runtime.view(1).visible === false, 10000);
    });
  } finally {
    await setup.stop();
  }
});

scenario('the page\'s close button, clicked in the window, closes the program', 180000, async () => {
  const { setup, page, win, scale } = await openWindow();
  try {
    await clickAt(await onScreen(page, '#btn-close', win, scale));
    const code = await within(setup.exited, 20000, 'still running');
    assert.equal(code, 0, 'the program ended');
  } finally {
    await setup.stop();
  }
});

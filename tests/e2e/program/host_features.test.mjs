// What the page may not do with the browser's own features, and how the web
// view is shown and focused, under Wine through the runtime double: the
// settings and drop as the runtime received them, permissions denied,
// downloads cancelled, the web view invisible until its first navigation
// has completed (also on a comeback), the keyboard focus going into the page
// when the window is activated, and a Tab out of the page coming back.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { scenario } from '../support/limits.mjs';
import {
  sharedScene, resetPrefix, launchSetup, pageAt, waitState, until, wine, winPath, build,
} from './support/program.mjs';

const scene = sharedScene();
const pageUri = 'https://tesmarindsetup.invalid/index.html';


// The web view's visibility changes, as times after its creation, up to the
// moment its first navigation completed.
function shownBeforeCompleted(view) {
  const completed = view.navigations.find((n) => n.completedMs)?.completedMs;
  assert.ok(completed, `the first navigation completed: ${JSON.stringify(view.navigations)}`);
  const changes = view.visibility.filter((v) => !v.initial);
  assert.equal(changes[0]?.visible, false, `hidden at once: ${JSON.stringify(changes)}`);
  const shown = changes.find((v) => v.visible);
  assert.ok(shown, 'shown in the end');
  return shown.atMs < completed;
}

scenario('the browser\'s keys, pinch zoom, swipe navigation and drop are off, as the runtime received them', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    const view = setup.runtime.view(1);
    assert.deepEqual(
      { keys: view.settings.areBrowserAcceleratorKeysEnabled, pinch: view.settings.isPinchZoomEnabled,
        swipe: view.settings.isSwipeNavigationEnabled, drop: view.allowExternalDrop },
      { keys: false, pinch: false, swipe: false, drop: false });
    // What stays on: the page's own script interface and its messages.
    assert.equal(view.settings.isScriptEnabled, true);
    assert.equal(view.settings.isWebMessageEnabled, true);
  } finally {
    await setup.stop();
  }
});

scenario('a permission request is denied and a download cancelled without the runtime\'s own prompt or bar', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    for (const kind of ['camera', 'geolocation', 'notifications', 'clipboard-read'])
      assert.deepEqual(await setup.runtime.permissionRequest(1, kind, pageUri), { state: 'deny', promptShown: false }, kind);
    assert.deepEqual(await setup.runtime.download(1, 'https://tesmarindsetup.invalid/index.html'),
      { cancelled: true, handled: true, uiShown: false });
  } finally {
    await setup.stop();
  }
});

scenario('the web view stays invisible until its first navigation has completed, at start and on a comeback', 180000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    assert.equal(shownBeforeCompleted(setup.runtime.view(1)), false, 'not shown before the page was there');
    await setup.runtime.crashBrowser();
    await waitState(await setup.openPage(2, 60000), 'welcome');
    assert.equal(shownBeforeCompleted(setup.runtime.view(2)), false, 'nor on the comeback');
  } finally {
    await setup.stop();
  }
});

scenario('activating the window again puts the keyboard focus into the page', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    const view = setup.runtime.view(1);
    const calls = view.focus.length;
    // Another program's window takes the activation, then the program's
    // window gets it back, as after a click on each.
    const r = await wine([winPath(join(build, 'window_activator.exe')), 'TesmarindSetupWindow', 'Tesmarind Launcher'],
      { timeoutMs: 30000 });
    assert.equal(r.code, 0, r.stdout + r.stderr);
    // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC: the host put the focus there.
    await until('the focus call', () => view.focus.slice(calls).some((f) => f.reason === 0), 10000, 20);
  } finally {
    await setup.stop();
  }
});

scenario('a Tab out of the page\'s last control comes back into the page', 120000, async () => {
  await resetPrefix();
  const setup = await launchSetup({ release: scene.release });
  try {
    await pageAt(setup, 'welcome');
    // COREWEBVIEW2_MOVE_FOCUS_REASON's numbers, as MoveFocus passes them.
    for (const [reason, number] of [['next', 1], ['previous', 2]]) {
      const calls = setup.runtime.view(1).focus.length;
      assert.deepEqual(await setup.runtime.moveFocusRequested(1, reason), { handled: true }, reason);
      // The focus went back into the page, from the side it left.
      await until('the focus call', () => setup.runtime.view(1).focus.length > calls, 5000, 20);
      assert.equal(setup.runtime.view(1).focus.at(-1).reason, number);
    }
  } finally {
    await setup.stop();
  }
});

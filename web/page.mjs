// The page: the star field filling the window at its device-pixel size, moving at the saver's
// pace (from the query's seed, ?seed=S, if it has one), or with a size or a frame in the query
// (?width=W&height=H&seed=S&frames=N) the still frame N exactly as kova-render draws it. Its state
// is in window.kova for whoever watches the page.
import createKova from './kova-web.mjs';

const STEP_MS = 10;  // the saver's timer tick: 100 motion steps a second
const MAX_CATCH_UP = 100;  // steps after a stall; a page that stalled longer moves on from there
const PARAMETERS = ['width', 'height', 'seed', 'frames'];
const STILL_SLICE_MS = 30;  // motion per slice on the way to a still frame, so the page responds
const PROGRESS_AFTER_MS = 1000;  // a still frame further away than this says how far it has got
const KOVA_BAD_SIZE = 1;
const PARSED = { width: 0, height: 1, haveSeed: 2, seed: 3, frames: 4 };

let canvas = document.getElementById('stars');
const messageBox = document.getElementById('message');
// state: 'loading', 'reaching' (a far still frame, with progress from 0 to 1), 'still',
// 'running' or 'message'.
// draws counts the pictures put into the canvas, wholePuts those put whole; spent adds up the ms
// of their three parts.
const status = {
  state: 'loading', steps: 0, draws: 0, wholePuts: 0, starts: 0, width: 0, height: 0, seed: null,
  progress: 0, message: '', spent: { frame: 0, conversion: 0, put: 0 },
};
window.kova = status;

// Instead of stars. The canvas keeps its place, so that the live page still learns its size.
function showMessage(text) {
  canvas.style.visibility = 'hidden';
  messageBox.textContent = text;
  messageBox.hidden = false;
  status.message = text;
  status.state = 'message';
}

function hideMessage() {
  messageBox.hidden = true;
  canvas.style.visibility = '';
  status.message = '';
}

function sizeMessage(m, width, height) {
  const side = m._kova_max_side();
  return `KOVA draws at most ${side} x ${side} pixels, not ${width} x ${height}.`;
}

// A canvas larger than the browser can back takes every call and keeps nothing: one opaque pixel
// in its far corner, read back, shows whether it holds a picture of its size. Its context is lost
// by then, and stays lost at any size.
const PROBE = new ImageData(new Uint8ClampedArray([1, 2, 3, 255]), 1, 1);

function canvasHolds(context, width, height) {
  context.putImageData(PROBE, width - 1, height - 1);
  const pixel = context.getImageData(width - 1, height - 1, 1, 1).data;
  return pixel.every((value, i) => value === PROBE.data[i]);
}

function cString(m, pointer) {
  const heap = m.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) end++;
  return new TextDecoder().decode(heap.subarray(pointer, end));
}

// The effect and its picture on the canvas, one size at a time. The observer, if any, watches
// the canvas's size.
class CStars {
  constructor(m, observer = null) {
    this.m = m;
    this.observer = observer;
    this.image = null;
    this.width = 0;
    this.height = 0;
    this.adopt();
  }

  // The canvas is only told what changed since the picture it holds; until it holds one (a new
  // canvas or size, a restored context, a page hidden meanwhile) it is given the whole picture.
  adopt() {
    this.context = canvas.getContext('2d', { alpha: false });
    this.canvasKnown = false;
    canvas.addEventListener('contextrestored', () => this.forget());
  }

  forget() {
    this.canvasKnown = false;
  }

  // A new canvas in the place of one whose context is lost.
  replaceCanvas() {
    const fresh = canvas.cloneNode(false);
    fresh.width = fresh.height = 0;
    canvas.replaceWith(fresh);
    canvas = fresh;
    this.adopt();
    if (this.observer) {
      this.observer.disconnect();
      this.observer.observe(canvas);
    }
  }

  // '' once started, or what the page should say instead of stars.
  start(width, height, seed) {
    this.image = null;
    this.width = this.height = 0;
    const result = this.m._kova_start(width, height, seed >>> 0);
    if (result === KOVA_BAD_SIZE) return sizeMessage(this.m, width, height);
    if (result !== 0) return `Not enough memory for ${width} x ${height} pixels of stars.`;
    canvas.width = width;
    canvas.height = height;
    this.canvasKnown = false;
    if (!canvasHolds(this.context, width, height)) {
      this.m._kova_stop();
      this.replaceCanvas();
      return `This browser cannot hold a canvas of ${width} x ${height} pixels.`;
    }
    this.width = status.width = width;
    this.height = status.height = height;
    status.seed = seed >>> 0;
    status.starts++;
    return '';
  }

  draw() {
    const m = this.m;
    const begun = performance.now();
    m._kova_draw();
    const drawn = performance.now();
    const count = m._kova_convert();
    const converted = performance.now();
    const pointer = m._kova_picture();
    // The view is lost whenever the module's memory grows.
    if (!this.image || this.image.data.buffer !== m.HEAPU8.buffer ||
        this.image.data.byteOffset !== pointer) {
      const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, pointer, this.width * this.height * 4);
      this.image = new ImageData(pixels, this.width, this.height);
    }
    if (this.canvasKnown) {
      const boxes = new Int32Array(m.HEAPU8.buffer, m._kova_boxes(), 4 * count);
      for (let i = 0; i < boxes.length; i += 4) {
        this.context.putImageData(this.image, 0, 0, boxes[i], boxes[i + 1], boxes[i + 2],
                                  boxes[i + 3]);
      }
    } else {
      this.context.putImageData(this.image, 0, 0);
      this.canvasKnown = true;
      status.wholePuts++;
    }
    const put = performance.now();
    status.draws++;
    status.spent.frame += drawn - begun;
    status.spent.conversion += converted - drawn;
    status.spent.put += put - converted;
  }
}

// The query's options, checked by the module as kova-render checks its command line; null after
// showing what is wrong. The seed is null where the query has none.
function readQuery(m, params) {
  const seen = new Set();
  const args = [];
  for (const [name, value] of params) {
    if (!PARAMETERS.includes(name)) {
      showMessage(`Unknown parameter '${name}': the page takes ${PARAMETERS.join(', ')}.`);
      return null;
    }
    if (seen.has(name)) {
      showMessage(`${name} is given more than once.`);
      return null;
    }
    if (/[\u0000-\u001f]/.test(value)) {
      showMessage(`${name} must not hold control characters.`);
      return null;
    }
    seen.add(name);
    args.push(`--${name}=${value}`);
  }
  const text = new TextEncoder().encode(args.join('\n') + '\0');
  const pointer = m._malloc(text.length);
  m.HEAPU8.set(text, pointer);
  const ok = m._kova_parse(pointer);
  m._free(pointer);
  if (!ok) {
    showMessage(cString(m, m._kova_error()).replace(/^--/, '') + '.');
    return null;
  }
  const parsed = new Int32Array(m.HEAPU8.buffer, m._kova_parsed(), 5);
  return {
    width: parsed[PARSED.width],
    height: parsed[PARSED.height],
    seed: parsed[PARSED.haveSeed] ? parsed[PARSED.seed] >>> 0 : null,
    frames: parsed[PARSED.frames],
  };
}

function nextSlice() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function duration(ms) {
  const minutes = Math.round(ms / 60000);
  if (minutes >= 60) return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
  if (minutes >= 1) return `${minutes} min`;
  return `${Math.max(1, Math.round(ms / 1000))} s`;
}

// In the message's place, while the stars move towards a far still frame.
function showProgress(frame, done, total, elapsed) {
  status.progress = done / total;
  const left = duration(elapsed * (total - done) / done);
  messageBox.textContent = `Moving the stars to frame ${frame}: ` +
      `${(100 * status.progress).toFixed(2)} % of the way, about ${left} more.`;
  messageBox.hidden = false;
  status.state = 'reaching';
}

async function showStill(m, o) {
  document.body.classList.add('still');
  canvas.style.visibility = 'hidden';  // until the frame is drawn whole
  const stars = new CStars(m);
  const problem = stars.start(o.width, o.height, o.seed === null ? Date.now() : o.seed);
  if (problem) {
    showMessage(problem);
    return;
  }
  // Frame N shows the stars after N - 1 motion steps; only that frame is drawn.
  const total = o.frames - 1;
  let remaining = total;
  const begun = performance.now();
  while (remaining > 0) {
    const sliceStart = performance.now();
    while (remaining > 0 && performance.now() - sliceStart < STILL_SLICE_MS) {
      const steps = Math.min(remaining, 1000);
      m._kova_advance(steps);
      remaining -= steps;
    }
    if (remaining > 0) {
      const elapsed = performance.now() - begun;
      if (elapsed >= PROGRESS_AFTER_MS) showProgress(o.frames, total - remaining, total, elapsed);
      await nextSlice();
    }
  }
  messageBox.hidden = true;
  messageBox.textContent = '';
  status.progress = 1;
  stars.draw();
  // One canvas pixel on one device pixel.
  canvas.style.width = `${o.width / devicePixelRatio}px`;
  canvas.style.height = `${o.height / devicePixelRatio}px`;
  canvas.style.visibility = '';
  status.steps = o.frames - 1;
  status.state = 'still';
}

function deviceSize(entry) {
  const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
  if (box) return { width: box.inlineSize, height: box.blockSize };
  return {
    width: Math.round(entry.contentRect.width * devicePixelRatio),
    height: Math.round(entry.contentRect.height * devicePixelRatio),
  };
}

// seed: the one to start from at every size, or null for the clock's, as the saver does.
function showLive(m, seed) {
  document.body.classList.add('live');
  let wanted = null;
  let tried = null;  // the size last started, or refused
  let drawn = false;
  let last = performance.now();

  const observer = new ResizeObserver((entries) => {
    wanted = deviceSize(entries[entries.length - 1]);
  });
  observer.observe(canvas);
  const stars = new CStars(m, observer);
  // A hidden page draws and converts nothing and does not catch up afterwards; what its canvas
  // then holds is the browser's to keep or drop.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) last = performance.now();
    stars.forget();
  });

  function tick(now) {
    if (document.hidden) {
      requestAnimationFrame(tick);
      return;
    }
    if (wanted && wanted.width && wanted.height &&
        !(tried && wanted.width === tried.width && wanted.height === tried.height)) {
      // A new size starts the effect again, as a saver started on that screen would.
      tried = wanted;
      const problem = stars.start(wanted.width, wanted.height, seed === null ? Date.now() : seed);
      if (problem) {
        showMessage(problem);
      } else {
        hideMessage();
        drawn = false;
        status.state = 'running';
      }
    }
    let steps = Math.floor((now - last) / STEP_MS);
    if (steps > 0) {
      last += steps * STEP_MS;
      steps = Math.min(steps, MAX_CATCH_UP);
      // Without stars (a size the page cannot draw) nothing moves until the next size.
      if (stars.width) {
        m._kova_advance(steps);
        status.steps += steps;
        drawn = false;
      }
    }
    // Frames come at the display's rate; each shows the latest step, and none repeats one.
    if (!drawn && stars.width) {
      stars.draw();
      drawn = true;
    }
    requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}

addEventListener('click', toggleFullScreen);
addEventListener('keydown', (event) => {
  if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
  // Escape leaves full screen (the browser sees to that) and never enters it.
  if (event.key === 'Escape' && !document.fullscreenElement) return;
  toggleFullScreen();
});

async function main() {
  let m;
  try {
    m = await createKova();
  } catch (error) {
    showMessage(`KOVA cannot run in this browser (${error.message || error}).`);
    return;
  }
  const params = new URLSearchParams(location.search);
  const o = readQuery(m, params);
  if (!o) return;
  // A seed alone chooses the live field; a size or a frame asks for a still one.
  if ([...params.keys()].every((name) => name === 'seed')) {
    showLive(m, o.seed);
  } else {
    await showStill(m, o);
  }
}

main();

// The live star field: the effect at the canvas's size, moving at the saver's pace and drawn at
// the display's rate. It runs in the live page's worker on the OffscreenCanvas handed to it, so
// that the page's own thread stays idle, or on the page itself where a canvas cannot hand over.
// It hears from the page (give) and tells it (tell) with plain records:
//   page to live:  { kind: 'size', width, height }, { kind: 'visible', visible },
//                  { kind: 'canvas', canvas } (a fresh one after a canvas that could not hold its
//                  picture), { kind: 'picture' } (asks for the canvas's pixels)
//   live to page:  { kind: 'status', status, message, replace } after each change: message is
//                  what to say instead of stars ('' for none), replace asks for a fresh canvas;
//                  { kind: 'picture', rgb, steps, draws, wholePuts }
import { CStars } from './stars.mjs';

const STEP_MS = 10;  // the saver's timer tick: 100 motion steps a second
const MAX_CATCH_UP = 100;  // steps after a stall; a page that stalled longer moves on from there

// seed: the one to start from at every size, or null for the clock's, as the saver does.
export class CLive {
  constructor(m, canvas, seed, tell) {
    this.m = m;
    this.seed = seed;
    this.tell = tell;
    this.status = {
      steps: 0, draws: 0, wholePuts: 0, starts: 0, width: 0, height: 0, seed: null,
      spent: { frame: 0, conversion: 0, put: 0 },
    };
    this.stars = new CStars(m, canvas, this.status);
    this.wanted = null;
    this.tried = null;  // the size last started, or refused
    this.message = '';
    this.visible = true;
    this.drawn = false;
    this.last = performance.now();
    requestAnimationFrame((now) => this.tick(now));
  }

  give(message) {
    if (message.kind === 'size') {
      this.wanted = { width: message.width, height: message.height };
    } else if (message.kind === 'visible') {
      // A hidden page draws and converts nothing and does not catch up afterwards; what its
      // canvas then holds is the browser's to keep or drop.
      this.visible = message.visible;
      if (this.visible) this.last = performance.now();
      this.stars.forget();
    } else if (message.kind === 'canvas') {
      this.stars.adopt(message.canvas);
    } else if (message.kind === 'picture') {
      const s = this.status;
      this.tell({ kind: 'picture', rgb: this.stars.pixelsRgb(), steps: s.steps, draws: s.draws,
                  wholePuts: s.wholePuts });
    }
  }

  report() {
    this.tell({ kind: 'status', status: this.status, message: this.message,
                replace: this.stars.lost });
  }

  tick(now) {
    requestAnimationFrame((next) => this.tick(next));
    if (!this.visible) return;
    const stars = this.stars;
    const wanted = this.wanted;
    let changed = false;
    if (wanted && wanted.width && wanted.height && !stars.lost &&
        !(this.tried && wanted.width === this.tried.width &&
          wanted.height === this.tried.height)) {
      // A new size starts the effect again, as a saver started on that screen would.
      this.tried = wanted;
      const seed = this.seed === null ? Date.now() : this.seed;
      this.message = stars.start(wanted.width, wanted.height, seed);
      this.drawn = false;
      changed = true;
    }
    let steps = Math.floor((now - this.last) / STEP_MS);
    if (steps > 0) {
      this.last += steps * STEP_MS;
      steps = Math.min(steps, MAX_CATCH_UP);
      // Without stars (a size the page cannot draw) nothing moves until the next size.
      if (stars.width) {
        this.m._kova_advance(steps);
        this.status.steps += steps;
        this.drawn = false;
      }
    }
    // Frames come at the display's rate; each shows the latest step, and none repeats one.
    if (!this.drawn && stars.width) {
      stars.draw();
      this.drawn = true;
      changed = true;
    }
    if (changed) this.report();
  }
}

// The effect and its picture on a canvas, one size at a time: a page's <canvas> or, in the live
// page's worker, the OffscreenCanvas that the page's canvas handed its control to.
const KOVA_BAD_SIZE = 1;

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

// status: the counters it keeps, as window.kova shows them. draws counts the pictures put into
// the canvas, wholePuts those put whole; spent adds up the ms of their three parts.
export class CStars {
  constructor(m, canvas, status) {
    this.m = m;
    this.status = status;
    this.image = null;
    this.width = 0;
    this.height = 0;
    this.adopt(canvas);
  }

  // The canvas is only told what changed since the picture it holds; until it holds one (a new
  // canvas or size, a restored context, a page hidden meanwhile) it is given the whole picture.
  adopt(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.canvasKnown = false;
    // Set once the canvas cannot hold a picture at all: it has to be replaced.
    this.lost = false;
    canvas.addEventListener('contextrestored', () => this.forget());
  }

  forget() {
    this.canvasKnown = false;
  }

  // '' once started, or what the page should say instead of stars.
  start(width, height, seed) {
    const m = this.m;
    this.image = null;
    this.width = this.height = 0;
    const result = m._kova_start(width, height, seed >>> 0);
    if (result === KOVA_BAD_SIZE) return sizeMessage(m, width, height);
    if (result !== 0) return `Not enough memory for ${width} x ${height} pixels of stars.`;
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvasKnown = false;
    if (!canvasHolds(this.context, width, height)) {
      m._kova_stop();
      this.lost = true;
      return `This browser cannot hold a canvas of ${width} x ${height} pixels.`;
    }
    const status = this.status;
    this.width = status.width = width;
    this.height = status.height = height;
    status.seed = seed >>> 0;
    status.starts++;
    return '';
  }

  draw() {
    const m = this.m;
    const status = this.status;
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

  // The canvas's pixels as RGB, three bytes a pixel, top row first; none without a picture.
  pixelsRgb() {
    if (!this.width) return new Uint8Array(0);
    const data = this.context.getImageData(0, 0, this.width, this.height).data;
    const rgb = new Uint8Array(data.length / 4 * 3);
    for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
      rgb[j] = data[i];
      rgb[j + 1] = data[i + 1];
      rgb[j + 2] = data[i + 2];
    }
    return rgb;
  }
}

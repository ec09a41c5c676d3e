// Times EPANET (epanet-js, its C engine in WebAssembly) on one .inp file:
// reading the file, opening the project (EN_open: parsing), opening its
// solver (openH: the matrix's ordering and allocation), the hydraulic solve
// alone (initH and runH of the single steady state) and the whole
// process from the file to the closed project; the median, best and worst
// of the repeats in ms, and the lowest head in m, on one line for bench/epanet-compare.
//   node bench/epanet-solve.mjs FILE.inp [REPEATS] [TOLERANCE | defaults]
// The module is found under $TALVO_EPANET_DIR (tools/setup-deps --epanet).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [file, repeatsText = "5", toleranceText = "1e-6"] = process.argv.slice(2);
if (!file) {
  console.error("epanet-solve: укажите файл .inp: node bench/epanet-solve.mjs FILE.inp [ПОВТОРЫ] [ТОЧНОСТЬ|defaults]");
  process.exit(2);
}
const dir = process.env.TALVO_EPANET_DIR ||
  path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), ".cache"), "talvo", "epanet");
const entry = path.join(dir, "node_modules", "epanet-js", "dist", "index.mjs");
if (!fs.existsSync(entry)) {
  console.error(`epanet-solve: нет epanet-js в ${dir}: установите его командой tools/setup-deps --epanet`);
  process.exit(2);
}
const { Project, Workspace, Option, InitHydOption, AnalysisStatistic, CountType, NodeProperty } =
  await import(pathToFileURL(entry).href);

const ws = new Workspace();
await ws.loadModule();
const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const range = (v) => `${median(v).toFixed(2)} ${Math.min(...v).toFixed(2)} ${Math.max(...v).toFixed(2)}`;

const times = { read: [], open: [], openH: [], solve: [], whole: [] };
let iterations = 0, nodes = 0, error = 0, lowest = 0;
for (let k = 0; k < Number(repeatsText); ++k) {
  const t0 = now();
  ws.writeFile("net.inp", fs.readFileSync(file));
  const t1 = now();
  const model = new Project(ws);
  model.open("net.inp", "net.rpt", "");
  const t2 = now();
  // "defaults": EPANET's own (ACCURACY 0.001, no head or flow limit).
  const tolerance = toleranceText === "defaults" ? null : Number(toleranceText);
  model.setOption(Option.Accuracy, tolerance ?? 0.001);
  model.setOption(Option.HeadError, tolerance ?? 0);
  model.setOption(Option.FlowChange, tolerance ?? 0);
  // openH orders and allocates the sparse system (most of EPANET's time on
  // large networks): part of opening, not of the solve.
  model.openH();
  const t3 = now();
  model.initH(InitHydOption.NoSave);
  model.runH();
  const t4 = now();
  iterations = model.getStatistic(AnalysisStatistic.Iterations);
  error = model.getStatistic(AnalysisStatistic.RelativeError);
  nodes = model.getCount(CountType.NodeCount);
  lowest = Math.min(...model.getNodeValues(NodeProperty.Head));
  model.closeH();
  model.close();
  const t5 = now();
  times.read.push(t1 - t0);
  times.open.push(t2 - t1);
  times.openH.push(t3 - t2);
  times.solve.push(t4 - t3);
  times.whole.push(t5 - t0);
}
console.log(`epanet ${nodes} iterations ${iterations} relative-error ${error.toExponential(2)} ` +
  `read ${range(times.read)} open ${range(times.open)} openH ${range(times.openH)} solve ${range(times.solve)} whole ${range(times.whole)} lowest-head ${lowest.toFixed(2)}`);

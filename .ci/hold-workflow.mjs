// node hold-workflow.mjs YAML_MODULE PRESETS WORKFLOW: holds the hosted
// workflow to what keeps it from going green while something fails, since
// it runs nowhere but on the Git host (YAML_MODULE: the index.js of npm's
// yaml 2; PRESETS: the file of the workflow presets). Ends with status 1,
// naming each fault, if:
// - it does not run on every push and every pull request;
// - a job of Windows' and Linux's is missing, or does not run each of its
//   test commands, or any job or step may be skipped (if:) or may fail
//   (continue-on-error);
// - a command swallows a failure (|| true, || :, || exit 0, set +e, exit 0,
//   --no-tests=ignore);
// - a job does not end in a step whose last command runs tests that fail
//   when there are none: ctest with --no-tests=error, a workflow preset with
//   a test step, or .ci/run;
// - a job in a container checks out before it has git.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [module, presetsFile, file] = process.argv.slice(2);
const { parse } = await import(pathToFileURL(module).href);
const workflow = parse(readFileSync(file, "utf8"));
const workflowPresets = JSON.parse(readFileSync(presetsFile, "utf8")).workflowPresets;
// Each job, and the commands of its that run tests, each a line of a step.
const jobsThatMustBe = {
    "visual-studio": [/^cmake --workflow --preset msvc$/, /^cmake --workflow --preset check$/],
    "msys2-ucrt64": [/^ctest --test-dir build\b.*--no-tests=error\b/],
    linux: [/^bash \.ci\/run$/],
};
const faults = [];
const fault = (where, what) => faults.push(`${file}: ${where}: ${what}`);

const triggers = workflow.on ?? workflow[true]; // YAML 1.1 reads a bare "on" as true
for (const event of ["push", "pull_request"]) {
    const trigger = triggers?.[event];
    if (!triggers || !(event in triggers)) {
        fault("on", `it does not run on ${event}`);
    } else if (trigger && (trigger.branches || trigger.paths || trigger.tags || trigger["branches-ignore"] || trigger["paths-ignore"])) {
        fault("on", `it runs on some ${event}s only`);
    }
}

const swallowing = [/\|\|\s*(true|:|exit\s+0)\b/, /-DBUILD_TESTING=(OFF|0|FALSE|NO)\b/i, /\bset\s+\+e\b/, /^\s*exit\s+0\s*$/m, /--no-tests=ignore/, /\$ErrorActionPreference\s*=\s*['"]?(Continue|SilentlyContinue)/i];
const testsThatFailWhenNone = (command) => {
    if (/^bash \.ci\/run$/.test(command)) {
        return true;
    }
    if (/^ctest\b/.test(command)) {
        return /--no-tests=error\b/.test(command);
    }
    const preset = command.match(/^cmake --workflow --preset[ =]([\w-]+)$/);
    return Boolean(preset) && (workflowPresets.find((p) => p.name === preset[1])?.steps ?? []).some((s) => s.type === "test");
};

const jobs = workflow.jobs ?? {};
for (const [name, commands] of Object.entries(jobsThatMustBe)) {
    if (!(name in jobs)) {
        fault(`jobs`, `the job ${name} is missing`);
        continue;
    }
    const lines = (jobs[name].steps ?? []).flatMap((s) => (typeof s.run === "string" ? s.run.split("\n") : []));
    for (const command of commands) {
        if (!lines.some((line) => command.test(line.trim()))) {
            fault(`job ${name}`, `it does not run its tests: no command matches ${command}`);
        }
    }
}
for (const [name, job] of Object.entries(jobs)) {
    const where = `job ${name}`;
    if ("if" in job) {
        fault(where, "it may be skipped (if:)");
    }
    if ("continue-on-error" in job) {
        fault(where, "it may fail (continue-on-error)");
    }
    const steps = job.steps ?? [];
    steps.forEach((step, i) => {
        const at = `${where}, step ${i + 1}`;
        if ("if" in step) {
            fault(at, "it may be skipped (if:)");
        }
        if ("continue-on-error" in step) {
            fault(at, "it may fail (continue-on-error)");
        }
        for (const pattern of swallowing) {
            if (typeof step.run === "string" && pattern.test(step.run)) {
                fault(at, `a command swallows a failure: ${step.run.match(pattern)[0].trim()}`);
            }
        }
    });
    const last = steps.at(-1);
    const lastCommand = typeof last?.run === "string" ? last.run.trim().split("\n").at(-1).trim() : "";
    if (!testsThatFailWhenNone(lastCommand)) {
        fault(where, `its last step does not run tests that fail when there are none: ${lastCommand || "no command"}`);
    }
    if (job.container) {
        const checkout = steps.findIndex((s) => /^actions\/checkout@/.test(s.uses ?? ""));
        const git = steps.findIndex((s) => /\binstall\b.*\bgit\b/.test(s.run ?? ""));
        if (checkout >= 0 && !(git >= 0 && git < checkout)) {
            fault(where, "it runs in a container and checks out before it installs git");
        }
    }
}

for (const line of faults) {
    console.log(line);
}
console.log(`${file}: ${Object.keys(jobs).length} jobs, ${faults.length} faults`);
process.exit(faults.length === 0 ? 0 : 1);

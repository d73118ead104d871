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
// - no step of a job has, as its last command, tests that fail when there
//   are none: ctest with --no-tests=error, a workflow preset with a test
//   step, or .ci/run;
// - a job has no time limit (timeout-minutes);
// - a pwsh step of more than one command does not stop at the first that
//   fails ($ErrorActionPreference = 'Stop' and
//   $PSNativeCommandUseErrorActionPreference = $true);
// - an action is of a version older than the first that runs on Node.js 24
//   (actions/checkout v5, msys2/setup-msys2 v2.31.1);
// - the Visual Studio job does not hold the check of the project's own
//   sources to every program that the build lists (programs.txt);
// - a job in a container checks out before it has git.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [module, presetsFile, file] = process.argv.slice(2);
const { parse } = await import(pathToFileURL(module).href);
const workflow = parse(readFileSync(file, "utf8"));
const workflowPresets = JSON.parse(readFileSync(presetsFile, "utf8")).workflowPresets;
// Each job, and the commands of its that run tests, each a line of a step.
const jobsThatMustBe = {
    "visual-studio": [/^cmake --workflow --preset msvc$/, /^cmake --workflow --preset check$/,
                      /^foreach \(\$program in Get-Content build\/check\/programs\.txt\)/],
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

// The first version of each action that runs on Node.js 24.
const firstOnNode24 = { "actions/checkout": "5", "msys2/setup-msys2": "2.31.1" };
const older = (version, than) => {
    const a = version.split(".").map(Number);
    const b = than.split(".").map(Number);
    for (let i = 0; i < Math.max(a.length, b.length); ++i) {
        if ((a[i] ?? 0) !== (b[i] ?? 0)) {
            return (a[i] ?? 0) < (b[i] ?? 0);
        }
    }
    return false;
};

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
    const lastCommands = steps.map((s) => (typeof s.run === "string" ? s.run.trim().split("\n").at(-1).trim() : ""));
    if (!lastCommands.some(testsThatFailWhenNone)) {
        fault(where, "no step ends in tests that fail when there are none");
    }
    if (!("timeout-minutes" in job)) {
        fault(where, "it has no time limit (timeout-minutes)");
    }
    steps.forEach((step, i) => {
        const at = `${where}, step ${i + 1}`;
        const shell = step.shell ?? job.defaults?.run?.shell ?? (name === "visual-studio" ? "pwsh" : "bash");
        const commands = typeof step.run === "string" ? step.run.trim().split("\n").filter((l) => l.trim() && !l.trim().startsWith("#")) : [];
        if (shell === "pwsh" && commands.length > 1 &&
            !(/^\s*\$ErrorActionPreference\s*=\s*'Stop'/m.test(step.run) && /^\s*\$PSNativeCommandUseErrorActionPreference\s*=\s*\$true/m.test(step.run))) {
            fault(at, "a pwsh step of several commands that does not stop at the first that fails");
        }
        const action = (step.uses ?? "").match(/^([^@]+)@v?([0-9.]+)$/);
        if (action && action[1] in firstOnNode24 && older(action[2], firstOnNode24[action[1]])) {
            fault(at, `${step.uses} runs on a Node.js older than 24, as versions before ${action[1]}@v${firstOnNode24[action[1]]} do`);
        }
    });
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

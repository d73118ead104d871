// node hold-template.mjs YAML_MODULE TEMPLATE: holds the classroom
// template to what a teacher relies on (YAML_MODULE: the index.js of npm's
// yaml 2). Ends with status 1, naming each fault, if:
// - it does not run on every push;
// - it builds the checker from anything but a commit (CHECKER_COMMIT, 40
//   hexadecimal digits; a tag or a branch may be moved or not exist);
// - no step runs check-hand-ins, or it may be skipped or allowed to fail;
// - the step that puts the results in the job's summary does not run
//   whatever came before (if: always());
// - a job may fail and leave the run green (continue-on-error), has no
//   time limit, or an action runs on a Node.js before 24;
// - a checkout leaves its token in the clone for the hand-ins' code to
//   read (persist-credentials not false);
// - a job runs in the teacher's template repository itself, or is skipped
//   for anything else (its if: not !github.event.repository.is_template);
// - the results folder that check-hand-ins writes (--out) is not uploaded
//   as an artifact whatever the check did (if: always()), so the student
//   could not read feedback.txt.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [module, file] = process.argv.slice(2);
const { parse } = await import(pathToFileURL(module).href);
const workflow = parse(readFileSync(file, "utf8"));
const faults = [];
const fault = (where, what) => faults.push(`${file}: ${where}: ${what}`);

const triggers = workflow.on ?? workflow[true];
if (!triggers || !("push" in triggers)) {
    fault("on", "it does not run on push");
}
const commit = workflow.env?.CHECKER_COMMIT;
if (typeof commit !== "string" || !/^[0-9a-f]{40}$/.test(commit)) {
    fault("env", `CHECKER_COMMIT is not a commit: ${commit}`);
}
const jobs = Object.entries(workflow.jobs ?? {});
if (jobs.length === 0) {
    fault("jobs", "there is none");
}
for (const [name, job] of jobs) {
    const steps = job.steps ?? [];
    if ("continue-on-error" in job) {
        fault(`job ${name}`, "it may fail and leave the run green (continue-on-error)");
    }
    if (!("timeout-minutes" in job)) {
        fault(`job ${name}`, "it has no time limit (timeout-minutes)");
    }
    const checker = steps.find((s) => s.uses?.startsWith("actions/checkout@") && s.with?.repository);
    if (!checker || checker.with.ref !== "${{ env.CHECKER_COMMIT }}") {
        fault(`job ${name}`, "it does not check out the checker at CHECKER_COMMIT");
    }
    const check = steps.find((s) => typeof s.run === "string" && /check-hand-ins\b.*hand-ins$/m.test(s.run));
    if (!check) {
        fault(`job ${name}`, "no step runs check-hand-ins on the hand-ins");
    } else if ("if" in check || "continue-on-error" in check) {
        fault(`job ${name}`, "the check may be skipped or allowed to fail");
    }
    if (job.if !== "${{ !github.event.repository.is_template }}") {
        fault(`job ${name}`, "it is not kept from the template repository itself, or skipped otherwise " +
            "(if: ${{ !github.event.repository.is_template }})");
    }
    for (const step of steps.filter((s) => s.uses?.startsWith("actions/checkout@"))) {
        if (step.with?.["persist-credentials"] !== false) {
            fault(`job ${name}`, `${step.name ?? step.uses} leaves its token in the clone (persist-credentials: false)`);
        }
    }
    const out = check?.run.match(/--out\s+(\S+)/)?.[1];
    const upload = steps.find((s) => s.uses?.startsWith("actions/upload-artifact@") && s.with?.path === out);
    if (!out || !upload || upload.if !== "always()") {
        fault(`job ${name}`, "the results folder (--out) is not uploaded for the student whatever the check did " +
            "(actions/upload-artifact, if: always())");
    }
    const summary = steps.find((s) => typeof s.run === "string" && s.run.includes("GITHUB_STEP_SUMMARY"));
    if (!summary || summary.if !== "always()") {
        fault(`job ${name}`, "the results do not reach the job's summary whatever the check did (if: always())");
    }
    for (const step of steps) {
        const action = (step.uses ?? "").match(/^actions\/(?:checkout|upload-artifact)@v([0-9]+)/);
        if (action && Number(action[1]) < 5) {
            fault(`job ${name}`, `${step.uses} runs on a Node.js older than 24`);
        }
    }
}
for (const line of faults) {
    console.log(line);
}
console.log(`${file}: ${jobs.length} jobs, ${faults.length} faults`);
process.exit(faults.length === 0 ? 0 : 1);

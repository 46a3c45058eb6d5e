/** The source revision of this build, put in by the bundler. */
declare const __QUENLOW_REVISION__: string;
